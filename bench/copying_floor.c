/* The floors of indexing and playing through a reader that copies, as
 * every read through IAsyncReader does: header_walk maps the file and
 * touches only the headers, which no filter can do.
 *
 *   index: read the file in 256 KiB windows (pread, as the native source
 *          serves the scan), step from header to header by one table
 *          lookup, keep 10 bytes a frame in blocks of 1024 (position and
 *          end-time offsets, length) as the index does, then go over the
 *          kept entries once, as the report does.
 *   play:  index, then read the file again in 8000-byte pieces (the
 *          samples' size) from a 256 KiB block read ahead into a ring of
 *          ten sample buffers, as the filter streams it.
 *
 * Nothing is checked or resynced: it stops at the first word that opens
 * no frame. Prints the frames, bytes and a checksum, so that the work
 * cannot be left out.
 *
 *   copying_floor index|play FILE
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "frame_lengths.h"

enum { kWindow = 256 * 1024, kBlockFrames = 1024, kSample = 8000, kSamples = 10 };

struct Block {
  uint32_t positions[kBlockFrames];
  uint32_t ends[kBlockFrames];
  uint16_t lengths[kBlockFrames];
};

/* Bytes [position, position + length) of fd through a window of size
 * bytes read at its first missing byte; NULL past the file's end. */
struct Window {
  unsigned char* bytes;
  long long start, filled;
};

static const unsigned char* Bytes(int fd, struct Window* w, long long position, long long length, long long size) {
  if (position < w->start || position + length > w->start + w->filled) {
    if (position + length > size) return NULL;
    const ssize_t got = pread(fd, w->bytes, kWindow, position);
    if (got < length) return NULL;
    w->start = position;
    w->filled = got;
  }
  return w->bytes + (position - w->start);
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "index") != 0 && strcmp(argv[1], "play") != 0)) {
    fprintf(stderr, "usage: copying_floor index|play FILE\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY);
  const long long size = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
  if (size < 4) {
    perror(argv[2]);
    return 2;
  }
  FillTable();
  struct Window w = {malloc(kWindow), 0, 0};
  long long p = 0;
  const unsigned char* b = Bytes(fd, &w, 0, 10, size);
  if (b != NULL && b[0] == 'I' && b[1] == 'D' && b[2] == '3')
    p = 10 + ((long long)(b[6] & 127) << 21 | (long long)(b[7] & 127) << 14 | (long long)(b[8] & 127) << 7 | (b[9] & 127));
  while ((b = Bytes(fd, &w, p, 4, size)) != NULL && Length(b) == 0) ++p;

  /* The index. */
  struct Block** blocks = NULL;
  size_t count = 0, capacity = 0;
  long long frames = 0;
  const long long first = p;
  for (unsigned n; (b = Bytes(fd, &w, p, 4, size)) != NULL && (n = Length(b)) != 0; p += n, ++frames) {
    const size_t i = (size_t)(frames % kBlockFrames);
    if (i == 0) {
      if (count == capacity) blocks = realloc(blocks, (capacity = capacity ? 2 * capacity : 64) * sizeof *blocks);
      blocks[count++] = malloc(sizeof(struct Block));
    }
    struct Block* block = blocks[count - 1];
    block->positions[i] = (uint32_t)(p - first);
    block->ends[i] = (uint32_t)(frames * 261224);
    block->lengths[i] = (uint16_t)n;
  }
  unsigned long long bytes = 0, check = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t used = k + 1 < count ? kBlockFrames : (size_t)(frames - (long long)k * kBlockFrames);
    for (size_t i = 0; i < used; ++i) {
      bytes += blocks[k]->lengths[i];
      check ^= blocks[k]->ends[i];
    }
  }

  /* The samples. */
  if (strcmp(argv[1], "play") == 0) {
    static unsigned char samples[kSamples][kSample];
    w.start = w.filled = 0;
    long long samplesMade = 0;
    for (long long q = first; q < p; q += kSample, ++samplesMade) {
      const long long want = p - q < kSample ? p - q : kSample;
      const unsigned char* s = Bytes(fd, &w, q, want, size);
      if (s == NULL) break;
      unsigned char* sample = samples[samplesMade % kSamples];
      memcpy(sample, s, (size_t)want);
      check += sample[0];
    }
  }
  printf("%lld frames, %llu bytes, check %llu\n", frames, bytes, check);
  return 0;
}
