/*
 * Keeps whether the variable existed apart from its old text, so the destructor knows whether to
 * set that text again or remove the variable.
 */
#include "tests/common/test_system.h"

#include <cstdlib>

namespace test_system {

ScopedVariable::ScopedVariable(const std::string& name, const char* value) : name_(name) {
  const char* old = std::getenv(name.c_str());
  had_value_ = old != nullptr;
  // Copied now, because changing the variable may invalidate getenv's pointer.
  if (had_value_) old_value_ = old;
  if (value != nullptr) {
    SetVariable(name, value);
  } else {
    RemoveVariable(name);
  }
}

ScopedVariable::~ScopedVariable() {
  if (had_value_) {
    SetVariable(name_, old_value_);
  } else {
    RemoveVariable(name_);
  }
}

}  // namespace test_system
