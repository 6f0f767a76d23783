/*
 * Implements a tagged value and the ordered lists that carry it. A factory sets the kind and the
 * one field that goes with it; the typed getters test the kind first and fall back to null, 0 or
 * false, so a handler can read a value of the wrong kind without harm. The add helpers of
 * IRPCParams all end in AddKeyValue or AddValue, which append.
 */
#include "irpc/value.h"

#include <utility>

namespace {

// A null pointer stands for no bytes, whatever len says.
std::string ToBytes(const void* bytes, size_t len) {
  return bytes != nullptr ? std::string(static_cast<const char*>(bytes), len) : std::string();
}

}  // namespace

IRPCValue IRPCValue::Text(std::string bytes) {
  IRPCValue v;
  v.kind_ = Kind::kText;
  v.bytes_ = std::move(bytes);
  return v;
}

IRPCValue IRPCValue::Int(int32_t value) {
  IRPCValue v;
  v.kind_ = Kind::kInt;
  v.int_ = value;
  return v;
}

IRPCValue IRPCValue::Bool(bool value) {
  IRPCValue v;
  v.kind_ = Kind::kBool;
  v.bool_ = value;
  return v;
}

IRPCValue IRPCValue::Bytes(std::string bytes) {
  IRPCValue v;
  v.kind_ = Kind::kBytes;
  v.bytes_ = std::move(bytes);
  return v;
}

IRPCValue IRPCValue::List(std::vector<IRPCValue> items) {
  IRPCValue v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

IRPCValue IRPCValue::Other() { return IRPCValue(); }

// The pointer lasts until the value changes or dies. Read as a C string, text with a zero byte
// inside ends there; bytes() has it whole.
const char* IRPCValue::GetString() const {
  return kind_ == Kind::kText ? bytes_.c_str() : nullptr;
}

int32_t IRPCValue::GetInt() const { return kind_ == Kind::kInt ? int_ : 0; }

bool IRPCValue::GetBool() const {
  if (kind_ == Kind::kBool) return bool_;
  if (kind_ == Kind::kInt) return int_ != 0;
  return false;
}

const unsigned char* IRPCValue::GetStream(int* len) const {
  const bool is_bytes = kind_ == Kind::kBytes;
  if (len != nullptr) *len = is_bytes ? static_cast<int>(bytes_.size()) : 0;
  // An empty byte value still gives a non-null pointer, which tells it from a value of another
  // kind.
  return is_bytes ? reinterpret_cast<const unsigned char*>(bytes_.data()) : nullptr;
}

// Kinds must match before contents count: Int(1) differs from Bool(true), though GetBool() is true
// for both.
bool IRPCValue::operator==(const IRPCValue& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::kText:
    case Kind::kBytes:
      return bytes_ == other.bytes_;
    case Kind::kInt:
      return int_ == other.int_;
    case Kind::kBool:
      return bool_ == other.bool_;
    case Kind::kList:
      return items_ == other.items_;
    case Kind::kOther:
      // Nothing of the original content is kept, so two such values are equal whatever they came
      // from.
      return true;
  }
  return false;
}

void ListParams::AddString(const char* bytes, size_t len) {
  items_.push_back(IRPCValue::Text(ToBytes(bytes, len)));
}

const IRPCValue* IRPCParams::GetMap(const std::string& key) const {
  for (const Entry& entry : entries_) {
    // Unkeyed entries store an empty key; without the keyed test, GetMap("") would find them.
    if (entry.keyed && entry.key == key) return &entry.value;
  }
  return nullptr;
}

// The pointer leads into the vector, so a later add may invalidate it.
const IRPCValue* IRPCParams::GetValue(size_t index) const {
  return index < entries_.size() ? &entries_[index].value : nullptr;
}

// A repeated key is appended, not replaced: after "a"=1 and "a"=2, GetMap("a") still gives 1.
void IRPCParams::AddKeyValue(const std::string& key, IRPCValue value) {
  entries_.push_back(Entry{true, key, std::move(value)});
}

void IRPCParams::AddValue(IRPCValue value) {
  entries_.push_back(Entry{false, std::string(), std::move(value)});
}

void IRPCParams::AddKeyValueInt(const std::string& key, int32_t value) {
  AddKeyValue(key, IRPCValue::Int(value));
}

void IRPCParams::AddKeyValueString(const std::string& key, const std::string& text) {
  AddKeyValue(key, IRPCValue::Text(text));
}

void IRPCParams::AddKeyValueStream(const std::string& key, const void* bytes, size_t len) {
  AddKeyValue(key, IRPCValue::Bytes(ToBytes(bytes, len)));
}

void IRPCParams::AddBool(bool value) { AddValue(IRPCValue::Bool(value)); }

void IRPCParams::AddStream(const void* bytes, size_t len) {
  AddValue(IRPCValue::Bytes(ToBytes(bytes, len)));
}

void IRPCParams::AddList(std::unique_ptr<ListParams> list) {
  // A null list becomes an empty list value, so the values after it keep their index.
  AddValue(IRPCValue::List(list != nullptr ? list->TakeItems() : std::vector<IRPCValue>()));
}

std::unique_ptr<ListParams> IRPCParams::CreateListParams() {
  return std::make_unique<ListParams>();
}
