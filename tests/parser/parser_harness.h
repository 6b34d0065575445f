// A parser stream over a memory source, with access to the state that the
// filter would otherwise own, for the parser tests.
#pragma once

#include <vector>

#include "parser/mpeg_audio_stream.h"
#include "tests/support/memory_reader_source.h"
#include "tests/support/memory_source.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/test_stream.h"
#include "tests/support/references.h"

inline AM_MEDIA_TYPE StreamType(const GUID& major = MEDIATYPE_Stream,
                                const GUID& sub = MEDIASUBTYPE_MPEG1Audio) {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = major;
  mt.subtype = sub;
  return mt;
}

struct ParserHarness {
  explicit ParserHarness(const mp3::StreamBytes& bytes) : ParserHarness(CMemorySource::Create(bytes.bytes())) {}
  // Takes over the caller's reference.
  explicit ParserHarness(CMemorySource* adopted) : source(adopted), readers(source), stream(&readers) {}
  ~ParserHarness() { DropReference(source); }

  HRESULT Accept() {
    const AM_MEDIA_TYPE mt = StreamType();
    return stream.CheckInputType(&mt);
  }
  // What connecting does: probe, index, restart at 0.
  bool Connect() {
    if (Accept() != S_OK || !stream.EnsureFrameIndex()) return false;
    stream.PlaceCursorAt(0);
    return true;
  }
  std::vector<FrameIndexEntry> Entries() const {
    std::vector<FrameIndexEntry> out;
    for (const FrameIndexEntry e : stream.Index()) out.push_back(e);
    return out;
  }
  IAsyncReader* Reader() { return static_cast<IAsyncReader*>(source); }

  CMemorySource* source;
  CMemoryReaderSource readers;
  CTestStream stream;
};
