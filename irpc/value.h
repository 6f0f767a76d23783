// Values and parameter lists of the irpc library.
//
// An IRPCParams is an ordered sequence of values, each either keyed (a named
// member) or unkeyed.  Requests arrive as one; handlers append their reply to
// another.  The XML-RPC mapping of both lives in codec.h.

#ifndef KXOES_IRPC_VALUE_H_
#define KXOES_IRPC_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IRPCValue {
 public:
  enum class Kind { kText, kInt, kBool, kBytes, kList, kOther };

  static IRPCValue Text(std::string bytes);
  static IRPCValue Int(int32_t value);
  static IRPCValue Bool(bool value);
  static IRPCValue Bytes(std::string bytes);
  static IRPCValue List(std::vector<IRPCValue> items);
  // A value of a kind the server does not read (double, dateTime, nil, a
  // nested struct, an i8 outside the 32-bit range).
  static IRPCValue Other();

  Kind kind() const { return kind_; }
  bool IsString() const { return kind_ == Kind::kText; }
  bool IsInt() const { return kind_ == Kind::kInt; }
  bool IsStream() const { return kind_ == Kind::kBytes; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsList() const { return kind_ == Kind::kList; }

  // The text as a zero-terminated string; null unless the value is text.
  const char* GetString() const;
  // An integer's value; 0 for every other kind.
  int32_t GetInt() const;
  // A boolean's value, an integer tested for non-zero, false otherwise.
  bool GetBool() const;
  // The bytes of a byte value and their count; null (and 0) otherwise.
  const unsigned char* GetStream(int* len) const;

  // Raw content of a text or byte value, exact length, zero bytes kept.
  const std::string& bytes() const { return bytes_; }
  const std::vector<IRPCValue>& items() const { return items_; }

  bool operator==(const IRPCValue& other) const;
  bool operator!=(const IRPCValue& other) const { return !(*this == other); }

 private:
  Kind kind_ = Kind::kOther;
  int32_t int_ = 0;
  bool bool_ = false;
  std::string bytes_;
  std::vector<IRPCValue> items_;
};

// A list reply value under construction; a reply takes it over in AddList.
class ListParams {
 public:
  // Adds a text item of exactly len bytes (zero bytes kept).
  void AddString(const char* bytes, size_t len);
  void AddString(const std::string& text) { AddString(text.data(), text.size()); }
  void AddValue(IRPCValue value) { items_.push_back(std::move(value)); }

  size_t size() const { return items_.size(); }
  const std::vector<IRPCValue>& items() const { return items_; }
  std::vector<IRPCValue> TakeItems() { return std::move(items_); }

 private:
  std::vector<IRPCValue> items_;
};

class IRPCParams {
 public:
  struct Entry {
    bool keyed = false;
    std::string key;  // empty when not keyed
    IRPCValue value;
  };

  IRPCParams() = default;
  IRPCParams(const IRPCParams&) = default;
  IRPCParams& operator=(const IRPCParams&) = default;
  IRPCParams(IRPCParams&&) = default;
  IRPCParams& operator=(IRPCParams&&) = default;

  // The first keyed value with that key, or null.
  const IRPCValue* GetMap(const std::string& key) const;
  // The index-th value, keyed or not, or null past the end.
  const IRPCValue* GetValue(size_t index) const;

  size_t Count() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }

  // Reply writing: every call appends, order is kept.
  void AddKeyValueInt(const std::string& key, int32_t value);
  // Text of exactly text.size() bytes; nothing is cut at a zero byte.
  void AddKeyValueString(const std::string& key, const std::string& text);
  void AddKeyValueStream(const std::string& key, const void* bytes, size_t len);
  void AddKeyValueStream(const std::string& key, const std::string& bytes) {
    AddKeyValueStream(key, bytes.data(), bytes.size());
  }
  void AddBool(bool value);
  void AddStream(const void* bytes, size_t len);
  void AddStream(const std::string& bytes) { AddStream(bytes.data(), bytes.size()); }
  // Appends the list as one unkeyed value; the reply owns it from now on.
  void AddList(std::unique_ptr<ListParams> list);
  static std::unique_ptr<ListParams> CreateListParams();

  // General forms, used by the codec and by clients building requests.
  void AddKeyValue(const std::string& key, IRPCValue value);
  void AddValue(IRPCValue value);

 private:
  std::vector<Entry> entries_;
};

#endif  // KXOES_IRPC_VALUE_H_
