// How an adapter hands byte strings to a library and takes outputs back.
//
// Outputs follow the two-call protocol: the first call gets null buffers
// and zeroed lengths and reports the lengths; the second call gets buffers
// of those lengths (zero-filled, plus one zero byte unless sized exactly)
// and the same length variables, and reports the lengths it wrote.
// CallFrame::Twice (call_frame.h) drives the protocol; OutputBuffers holds
// the buffers, lengths and destinations of one exchange.  Not thread-safe;
// one exchange, one object.

#ifndef KXOES_ADAPTERS_COMMON_OUTPUT_BUFFERS_H_
#define KXOES_ADAPTERS_COMMON_OUTPUT_BUFFERS_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// Input bytes for an export: a pointer to the string's bytes (never null,
// as a std::string's) and their count.
inline const unsigned char* InBytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data() != nullptr ? s.data() : "");
}
inline int32_t InLen(std::string_view s) { return static_cast<int32_t>(s.size()); }
// As InBytes, but null for an empty string (the "absent value" of the
// exports that accept one).
inline const unsigned char* InBytesOrNull(std::string_view s) {
  return s.empty() ? nullptr : InBytes(s);
}

class OutputBuffers {
 public:
  enum class Sizing {
    kWithZeroByte,  // reported length + 1 bytes
    kExact,         // exactly the reported length
  };

  // One output per destination; a null destination is fetched and
  // discarded (or read by the caller with Bytes/Text).
  explicit OutputBuffers(std::vector<std::string*> destinations,
                         Sizing sizing = Sizing::kWithZeroByte);

  // Arguments for the export: buffer i (null until Allocate) and the
  // address of length i.
  unsigned char* buf(size_t i) { return allocated_ ? storage_[i].data() : nullptr; }
  int32_t* len(size_t i) { return &lengths_[i]; }
  size_t count() const { return lengths_.size(); }
  // Whether the buffers exist, i.e. the second call has been made.
  bool allocated() const { return allocated_; }

  // Sizes every buffer from the lengths the first call reported.  False,
  // with nothing allocated, when a length is negative (*bad gets it).
  bool Allocate(int32_t* bad);
  // After the second call: false when a reported length is negative or
  // larger than the first call's (*bad gets it).
  bool LengthsFit(int32_t* bad) const;
  // Output i: the bytes the second call reported, never more than the
  // first call's length.
  std::string Bytes(size_t i) const;
  // Output i read as zero-terminated text.
  std::string Text(size_t i) const;
  // Replaces every non-null destination with its output's bytes.
  void CopyToDestinations() const;

 private:
  size_t Readable(size_t i) const;

  std::vector<std::string*> destinations_;
  Sizing sizing_;
  bool allocated_ = false;
  std::vector<int32_t> lengths_;
  std::vector<size_t> capacities_;  // the lengths the buffers were sized for
  std::vector<std::vector<unsigned char>> storage_;
};

namespace output_buffers_detail {
template <typename Export, size_t... I, typename... Lead>
int32_t CallWithOutputPairs(Export fn, OutputBuffers* out, std::index_sequence<I...>,
                            Lead... lead) {
  return std::apply(fn, std::tuple_cat(std::make_tuple(lead...),
                                       std::make_tuple(out->buf(I), out->len(I))...));
}
}  // namespace output_buffers_detail

// Calls fn(lead..., buf 0, &len 0, ..., buf N-1, &len N-1): the shape of
// every export whose outputs close its argument list.  The compiler checks
// N against the export's argument count.
template <size_t N, typename Export, typename... Lead>
int32_t CallWithOutputPairs(Export fn, OutputBuffers* out, Lead... lead) {
  assert(out->count() == N);
  return output_buffers_detail::CallWithOutputPairs(fn, out, std::make_index_sequence<N>(), lead...);
}

#endif  // KXOES_ADAPTERS_COMMON_OUTPUT_BUFFERS_H_
