/* The floor for indexing a file: map it, step over an ID3v2 tag, find the
 * first Layer III header and then go from header to header, each frame's
 * length from one table lookup. Nothing is kept, checked or resynced: it
 * stops at the first word that opens no frame. Prints the frames and bytes
 * it walked, so a run can be checked against the index.
 *
 *   header_walk FILE
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame_lengths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: header_walk FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 4) {
    perror(argv[1]);
    return 2;
  }
  const size_t size = (size_t)st.st_size;
  const unsigned char* b = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (b == MAP_FAILED) {
    perror("mmap");
    return 2;
  }
  madvise((void*)b, size, MADV_SEQUENTIAL);
  FillTable();
  size_t p = 0;
  if (size >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
    p = 10 + ((size_t)(b[6] & 127) << 21 | (size_t)(b[7] & 127) << 14 | (size_t)(b[8] & 127) << 7 | (b[9] & 127));
  while (p + 4 <= size && Length(b + p) == 0) ++p;
  const size_t first = p;
  unsigned long long frames = 0;
  for (unsigned n; p + 4 <= size && (n = Length(b + p)) != 0; p += n) ++frames;
  printf("%llu frames, bytes %zu to %zu\n", frames, first, p);
  munmap((void*)b, size);
  close(fd);
  return 0;
}
