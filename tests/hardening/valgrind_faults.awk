# Reads a valgrind memcheck log and prints every error and leak whose
# innermost frame, past the allocator, the string functions and the C and
# C++ runtimes, lies in the program given as -v program=PATH: those are
# faults of our own code. Faults wholly inside other libraries (the dynamic
# loader, Mesa, fontconfig) are not ours and are left out.

function runtime(frame) {
  if (frame ~ /vgpreload_memcheck|libstdc\+\+\.so|libc\.so|libgcc_s\.so|libm\.so/) return 1
  # Frames of the C library that valgrind names by source file.
  return frame ~ /: (_*(mem|str|wcs)[a-z0-9_]*|malloc|calloc|realloc|free|operator (new|delete)[^ ]*)[ (]/
}

function flush() {
  if (block != "" && owner_is_ours) {
    print block
    print "----"
    faults++
  }
  block = ""
  owner_is_ours = 0
  decided = 0
}

{
  line = $0
  sub(/^==[0-9]+== ?/, "", line)
}

line == "" { flush(); next }

{
  block = block line "\n"
  if (!decided && line ~ /^ *(at|by) 0x/) {
    if (!runtime(line)) {
      decided = 1
      owner_is_ours = index(line, "(in " program ")") > 0
    }
  }
}

END {
  flush()
  exit faults > 0
}
