// The measures of the last two header words met. Most streams repeat a few
// words, a padded frame's and an unpadded one's in turn, so a walk over the
// frames (the index scan, a sample's run) measures each word once instead of
// once a frame. A measure must give the same for the same word.
#pragma once

#include "parser/frame_header.h"

struct HeaderMeasure {
  bool bValid = false;  // what the measure answered
  LONG length = 0;
  double seconds = 0.0;
};

class CHeaderMemo {
 public:
  // measure(word, &length, &seconds) answers whether the word measures.
  template <class Measure>
  const HeaderMeasure& Get(FrameHeader word, Measure measure) {
    if (m_Slots[m_iNewest].bKnown && m_Slots[m_iNewest].word == word) return m_Slots[m_iNewest].m;
    m_iNewest ^= 1;
    Slot& s = m_Slots[m_iNewest];
    if (!s.bKnown || s.word != word) {
      s.m.bValid = measure(word, &s.m.length, &s.m.seconds);
      s.word = word;
      s.bKnown = true;
    }
    return s.m;
  }

 private:
  struct Slot {
    bool bKnown = false;  // a word was measured into this slot
    FrameHeader word = 0;
    HeaderMeasure m;
  };
  Slot m_Slots[2];
  int m_iNewest = 0;
};
