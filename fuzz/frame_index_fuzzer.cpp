// The compact frame index against a plain list of entries: appends with
// positions that tile, skip a little, skip gigabytes, wrap at the top of
// the 64-bit range or jump anywhere, lengths up to 16 bits and past them,
// end times that rise by a frame or by more than 32 bits hold; drops,
// widenings and clears in between. Every entry, the iteration and the
// search for a time must answer as the list does.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "parser/frame_index.h"

namespace {

// Sums as unsigned, because passing the top of a signed range is undefined while uint64_t wraps:
// INT64_MAX plus 1 comes out as INT64_MIN.
LONGLONG Add(LONGLONG a, uint64_t b) { return LONGLONG(uint64_t(a) + b); }

// Draws start points and times from the same input as the operations, so a call in mid-run shifts
// what later operations read. The list's end times must be in rising order, equal ones allowed.
void CheckAll(const CFrameIndex& index, const std::vector<FrameIndexEntry>& model, FuzzedDataProvider& input) {
  FUZZ_CHECK(index.Count() == LONG(model.size()), "%d entries, the list has %zu", int(index.Count()), model.size());
  FUZZ_CHECK(index.Empty() == model.empty(), "Empty() disagrees");
  size_t i = 0;
  for (const FrameIndexEntry e : index) {
    FUZZ_CHECK(i < model.size() && e == model[i], "iterated entry %zu differs", i);
    FUZZ_CHECK(index.Entry(LONG(i)) == e, "entry %zu differs from its iteration", i);
    ++i;
  }
  FUZZ_CHECK(i == model.size(), "iterated %zu of %zu entries", i, model.size());
  if (model.empty()) {
    FUZZ_CHECK(index.FindForTime(0) == CFrameIndex::kNoFrame, "an empty index found a frame");
    return;
  }
  FUZZ_CHECK(index.Last() == model.back(), "the last entry differs");
  // The list's size is a legal start: From() must then equal end() at once, and k already stands
  // at the size.
  const LONG from = input.ConsumeIntegralInRange<LONG>(0, LONG(model.size()));
  LONG k = from;
  for (auto it = index.From(from); it != index.end(); ++it, ++k)
    FUZZ_CHECK(it.Frame() == k && *it == model[size_t(k)], "from %d: entry %d differs", int(from), int(k));
  FUZZ_CHECK(k == LONG(model.size()), "from %d: stopped at %d", int(from), int(k));
  // End times never decrease: the first entry ending at or after t, else the last.
  const auto expected = [&](REFERENCE_TIME t) {
    // The last entry stays out of the search, so a time past every end falls through to it. With
    // ends 10, 20, 20, 30, time 20 gives 1, the first of the equals, and 99 gives 3.
    const auto at = std::partition_point(model.begin(), model.end() - 1,
                                         [&](const FrameIndexEntry& e) { return e.rtEndTime < t; });
    return LONG(at - model.begin());
  };
  std::vector<REFERENCE_TIME> times = {INT64_MIN, 0, INT64_MAX, input.ConsumeIntegral<int64_t>()};
  for (size_t n = 0; n < 8; ++n) {
    const FrameIndexEntry& e = model[input.ConsumeIntegralInRange<size_t>(0, model.size() - 1)];
    times.push_back(e.rtEndTime);
    // The neighbours of an end time catch a search that is off by one. The guards keep the step
    // from overflowing at either end of the range.
    if (e.rtEndTime > INT64_MIN) times.push_back(e.rtEndTime - 1);
    if (e.rtEndTime < INT64_MAX) times.push_back(e.rtEndTime + 1);
  }
  for (REFERENCE_TIME t : times)
    FUZZ_CHECK(index.FindForTime(t) == expected(t), "time %lld: frame %d, the list says %d", (long long)t,
               int(index.FindForTime(t)), int(expected(t)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CFrameIndex index;
  std::vector<FrameIndexEntry> model;
  int ops = 0;
  while (input.remaining_bytes() > 0 && ops++ < 4096) {
    // Seven of the ten values append, so the index outgrows the drops.
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        if (!model.empty()) {
          index.DropLast();
          model.pop_back();
        }
        break;
      case 1:
        if (!model.empty()) {
          const LONG skew = input.ConsumeIntegralInRange<LONG>(-1, 2);
          const LONG length = model.back().lLength + skew;
          // WidenLast() is called only when the result stays within 0 to kMaxLength: an empty
          // entry with skew -1 is left alone on both sides.
          if (length >= 0 && length <= CFrameIndex::kMaxLength) {
            index.WidenLast(skew);
            model.back().lLength = length;
          }
        }
        break;
      case 2:
        // One in sixteen of these clears, else the index would seldom grow long.
        if (input.ConsumeIntegralInRange<int>(0, 15) == 0) {
          index.Clear();
          model.clear();
        }
        break;
      default: {
        const FrameIndexEntry* last = model.empty() ? nullptr : &model.back();
        // The end of the last entry, where a tiling append starts; the sum may wrap.
        LONGLONG position = last == nullptr ? 0 : Add(last->llPosition, uint64_t(LONGLONG(last->lLength)));
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
          case 0: position = Add(position, input.ConsumeIntegralInRange<uint64_t>(1, 300)); break;
          case 1: position = Add(position, input.ConsumeIntegralInRange<uint64_t>(1, uint64_t(1) << 40)); break;
          // So close to the top that an append or two can carry the following position over it.
          case 2: position = INT64_MAX - input.ConsumeIntegralInRange<LONGLONG>(0, 5000); break;
          case 3: position = input.ConsumeIntegral<int64_t>(); break;
          default: break;  // the entries tile
        }
        REFERENCE_TIME end = last == nullptr ? 0 : last->rtEndTime;
        uint64_t step = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
          case 0: step = 0; break;
          case 1: step = input.ConsumeIntegralInRange<uint64_t>(uint64_t(1) << 31, uint64_t(1) << 34); break;
          case 2: step = input.ConsumeIntegral<uint64_t>() >> 1; break;
          default: step = input.ConsumeIntegralInRange<uint64_t>(239999, 730001); break;
        }
        // Saturates instead of wrapping, since the search needs end times that never fall. The end
        // is never negative, so the subtraction cannot overflow.
        end = step > uint64_t(INT64_MAX - end) ? INT64_MAX : REFERENCE_TIME(uint64_t(end) + step);
        const LONG length = input.ConsumeBool() ? input.ConsumeIntegralInRange<LONG>(0, CFrameIndex::kMaxLength)
                                                : input.ConsumeIntegral<LONG>();
        const FrameIndexEntry entry{end, position, length};
        const bool fits = length >= 0 && length <= CFrameIndex::kMaxLength;
        const bool appended = index.Append(entry);
        FUZZ_CHECK(appended == fits, "length %d: Append answered %d", int(length), int(appended));
        // A refused entry must leave the index as it was, which the comparison of last entries
        // below confirms.
        if (appended) model.push_back(entry);
        break;
      }
    }
    if (!model.empty()) FUZZ_CHECK(index.Last() == model.back(), "after operation %d the last entry differs", ops);
    // The full comparison walks every entry, so it runs only now and then.
    if (ops % 512 == 0) CheckAll(index, model, input);
  }
  CheckAll(index, model, input);
  return 0;
}
