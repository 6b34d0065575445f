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

/* Frame length by the header's bits 20-9 (version, layer, protection,
 * bit-rate index, sample-rate index, padding); 0 where the word opens no
 * Layer III frame. */
static uint16_t g_Length[4096];

static void FillTable(void) {
  static const int kRates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kHz[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  for (int key = 0; key < 4096; ++key) {
    const int version = key >> 10, layer = (key >> 8) & 3, rate = (key >> 3) & 15;
    const int hz = (key >> 1) & 3, padding = key & 1;
    if (layer != 1 || rate == 0 || rate == 15 || hz == 3) continue;
    const int lsf = version == 3 ? 0 : 1;
    const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
    g_Length[key] = (uint16_t)(kRates[lsf][rate] * 144000 / (kHz[family][hz] << lsf) + padding);
  }
}

static uint32_t Word(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static unsigned Length(uint32_t h) {
  if ((h & 0xFFE00000u) != 0xFFE00000u) return 0;
  return g_Length[(h >> 9) & 0xFFF];
}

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
  while (p + 4 <= size && Length(Word(b + p)) == 0) ++p;
  const size_t first = p;
  unsigned long long frames = 0;
  for (unsigned n; p + 4 <= size && (n = Length(Word(b + p))) != 0; p += n) ++frames;
  printf("%llu frames, bytes %zu to %zu\n", frames, first, p);
  munmap((void*)b, size);
  close(fd);
  return 0;
}
