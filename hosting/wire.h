// The byte encoding of everything that crosses a plug-in host's channel:
// integers little-endian, texts as a 32-bit length and their bytes, the
// records of adapters/records.h field by field in a fixed order (one table
// of fields per record).  A reader never reads past its input: a short or
// malformed message leaves it failed, and every later read fails too.

#ifndef KXOES_HOSTING_WIRE_H_
#define KXOES_HOSTING_WIRE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/records.h"

class WireWriter {
 public:
  void U8(uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void I32(int32_t value);
  void I64(int64_t value);
  void Text(const std::string& value) { Bytes(value.data(), value.size()); }
  void Bytes(const void* data, size_t length);

  const std::string& data() const { return out_; }

 private:
  std::string out_;
};

class WireReader {
 public:
  WireReader(const char* data, size_t length) : next_(data), end_(data + length) {}
  explicit WireReader(const std::string& data) : WireReader(data.data(), data.size()) {}

  bool U8(uint8_t* value);
  bool I32(int32_t* value);
  bool I64(int64_t* value);
  bool Text(std::string* value);
  // As Text, but a view of the bytes in the buffer instead of a copy.
  bool View(std::string_view* value);

  bool ok() const { return ok_; }
  // True when every byte has been read and nothing failed.
  bool AtEnd() const { return ok_ && next_ == end_; }

 private:
  bool Take(void* out, size_t length);

  const char* next_;
  const char* end_;
  bool ok_ = true;
};

// Put writes a value; Get reads one into *value and returns the reader's
// state.  Overloads cover the integers, texts, records and lists that the
// plug-in operations take and return.
void Put(WireWriter& out, int32_t value);
void Put(WireWriter& out, int64_t value);
void Put(WireWriter& out, bool value);
void Put(WireWriter& out, const std::string& value);
void Put(WireWriter& out, std::string_view value);
void Put(WireWriter& out, const SealInfo& value);
void Put(WireWriter& out, const TimeStampInfo& value);
void Put(WireWriter& out, const SignInfo& value);
void Put(WireWriter& out, const RawSignInfo& value);
void Put(WireWriter& out, const SignRequest& value);
void Put(WireWriter& out, const VerifyRequest& value);
void Put(WireWriter& out, const ImageEntry& value);

bool Get(WireReader& in, int32_t* value);
bool Get(WireReader& in, int64_t* value);
bool Get(WireReader& in, bool* value);
bool Get(WireReader& in, std::string* value);
// The bytes stay in the reader's buffer: the view lives as long as it.
bool Get(WireReader& in, std::string_view* value);
bool Get(WireReader& in, SealInfo* value);
bool Get(WireReader& in, TimeStampInfo* value);
bool Get(WireReader& in, SignInfo* value);
bool Get(WireReader& in, RawSignInfo* value);
bool Get(WireReader& in, SignRequest* value);
bool Get(WireReader& in, VerifyRequest* value);
bool Get(WireReader& in, ImageEntry* value);

template <typename T>
void Put(WireWriter& out, const std::vector<T>& list) {
  out.I32(static_cast<int32_t>(list.size()));
  for (const T& item : list) Put(out, item);
}

template <typename T>
bool Get(WireReader& in, std::vector<T>* list) {
  int32_t count = 0;
  if (!in.I32(&count) || count < 0) return false;
  list->clear();
  for (int32_t i = 0; i < count; ++i) {
    T item;
    if (!Get(in, &item)) return false;
    list->push_back(std::move(item));
  }
  return true;
}

#endif  // KXOES_HOSTING_WIRE_H_
