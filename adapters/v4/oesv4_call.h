// How the V4 adapter hands byte strings to a library and takes outputs back.
//
// Outputs follow the two-call protocol: the first call gets null buffers
// and zeroed lengths and reports the lengths; the second call gets buffers
// of those lengths (zero-filled, plus one zero byte unless sized exactly)
// and the same length variables, and reports the lengths it wrote.
// CRF_OESV4Plugin::CallTwice drives the protocol; OutputBuffers holds the
// buffers, lengths and destinations of one exchange.

#ifndef KXOES_ADAPTERS_V4_OESV4_CALL_H_
#define KXOES_ADAPTERS_V4_OESV4_CALL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Input bytes for an export: a pointer to the string's bytes and their count.
inline const unsigned char* InBytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
inline int32_t InLen(const std::string& s) { return static_cast<int32_t>(s.size()); }
// As InBytes, but null for an empty string (the "absent value" of the
// exports that accept one).
inline const unsigned char* InBytesOrNull(const std::string& s) {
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

  // Sizes every buffer from the lengths the first call reported.  False,
  // with nothing allocated, when a length is negative (*bad gets it).
  bool Allocate(int32_t* bad);
  // After the second call: false when a reported length is negative or
  // larger than its buffer (*bad gets it).
  bool LengthsFit(int32_t* bad) const;
  // Output i: the bytes the second call reported, never past the buffer.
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
  std::vector<std::vector<unsigned char>> storage_;
};

// Log and error names of a one-call export.
struct OneCallNames {
  enum Bracket {
    kNoLines,       // no bracket lines at all
    kBeginEnd,      // "<log> begin", "<log> end"
    kFirstBeginEnd  // "<log> first begin", "<log> first end"
  };
  const char* log;
  const char* error;  // handed to GetErrMessage
  Bracket bracket = kBeginEnd;
};

// Log and error names of a two-call export.  Most exports use their own
// name throughout (TwoCallNames::Of); a few libraries' conventions log
// other names, which the callers spell out.
struct TwoCallNames {
  const char* first;   // "<first> first begin", "<first> first end"
  const char* second;  // "<second> second begin", "<second> second end"
  const char* error;   // handed to GetErrMessage
  bool first_end_line = true;
  std::string after_first_begin;  // an extra information line, when not empty

  static TwoCallNames Of(const char* name) { return TwoCallNames{name, name, name}; }
};

#endif  // KXOES_ADAPTERS_V4_OESV4_CALL_H_
