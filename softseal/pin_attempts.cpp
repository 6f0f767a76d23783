/*
 * Limits PIN guessing for a seal by reading and rewriting a small JSON count. Read, Begin,
 * TakeBack and Clear each hold the folder lock in a local object until they return, and stop if
 * Held finds it was not taken. Under that lock ReadUnlocked compares the count with the limit and
 * Write stores the new one, so neither may be called without it.
 */
#include "softseal/pin_attempts.h"

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "softseal/os.h"

namespace softseal {

namespace {

constexpr char kFileName[] = "pin-attempts.json";
constexpr char kCountKey[] = "wrongPins";
constexpr int kFileMode = 0600;

bool ParseCount(const std::string& text, int* count) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr) || !root.isObject()) {
    return false;
  }
  // A missing key reads as null, so {} is damaged rather than a count of 0.
  const Json::Value& value = root[kCountKey];
  if (!value.isInt() || value.asInt() < 0) return false;
  *count = value.asInt();
  return true;
}

std::string CountText(int count) {
  Json::Value root(Json::objectValue);
  root[kCountKey] = count;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, root) + "\n";
}

}  // namespace

PinAttempts::PinAttempts(std::string seal_folder, int limit)
    : folder_(std::move(seal_folder)), limit_(limit) {}

std::string PinAttempts::Path() const { return folder_ + "/" + kFileName; }

PinAttempts::Result PinAttempts::ReadUnlocked(int* count, std::string* error) const {
  *count = 0;
  std::string text;
  if (!os::ReadFile(Path(), &text)) {
    if (!os::PathExists(Path())) return Result::kOk;
    *error = "cannot read " + Path() + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  if (!ParseCount(text, count)) {
    *error = Path() + " is damaged";
    return Result::kFailed;
  }
  // With a limit of 5, a count of 4 is still kOk and 5 is kLocked.
  return *count >= limit_ ? Result::kLocked : Result::kOk;
}

PinAttempts::Result PinAttempts::Read(int* count, std::string* error) const {
  os::FolderLock lock(folder_);
  if (!Held(lock, error)) return Result::kFailed;
  return ReadUnlocked(count, error);
}

PinAttempts::Result PinAttempts::Begin(int* count, std::string* error) const {
  os::FolderLock lock(folder_);
  if (!Held(lock, error)) return Result::kFailed;
  const Result read = ReadUnlocked(count, error);
  if (read != Result::kOk) return read;
  // The attempt that reaches the limit is still allowed: with a limit of 5, a count of 4 becomes 5
  // and returns kOk, and the next Begin gets kLocked.
  return Write(++*count, error);
}

PinAttempts::Result PinAttempts::TakeBack(std::string* error) const {
  os::FolderLock lock(folder_);
  if (!Held(lock, error)) return Result::kFailed;
  int count = 0;
  // kLocked goes on, since the attempt taken back may be the one that reached the limit; 5 becomes
  // 4 again.
  if (ReadUnlocked(&count, error) == Result::kFailed) return Result::kFailed;
  return count == 0 ? Result::kOk : Write(count - 1, error);
}

PinAttempts::Result PinAttempts::Clear(std::string* error) const {
  os::FolderLock lock(folder_);
  if (!Held(lock, error)) return Result::kFailed;
  // Nothing is read first, so neither a locked nor a damaged count stops the reset.
  return Write(0, error);
}

bool PinAttempts::Held(const os::FolderLock& lock, std::string* error) const {
  if (!lock.held()) *error = "cannot lock " + folder_ + ": " + std::strerror(errno);
  return lock.held();
}

PinAttempts::Result PinAttempts::Write(int count, std::string* error) const {
  // No file stands for 0, as in seals that never had a wrong PIN.
  const bool written = count == 0 ? os::RemoveFile(Path()) : os::ReplaceFile(Path(), CountText(count), kFileMode);
  if (written) return Result::kOk;
  *error = "cannot write " + Path() + ": " + std::strerror(errno);
  return Result::kFailed;
}

}  // namespace softseal
