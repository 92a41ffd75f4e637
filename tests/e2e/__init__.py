"""The end-to-end driver: the real programs on private X servers, driven
with xdotool (driver.py), and what the terrain viewer's cases share
(terrain_session.py). ctest puts tests/ on PYTHONPATH for every case."""
