/*
 * Wraps a compiled PCRE2 pattern; every match runs through RunMatch into one match-data block per
 * thread. Match and Find read that block's offsets right after their own match on the same thread,
 * so no other match can overwrite them in between.
 */
#include "engine/Pcre.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace quarrow {

struct TRegex::Impl {
  pcre2_code* code = nullptr;
  ~Impl() {
    if (code != nullptr) pcre2_code_free(code);
  }
};

namespace {

// Match data sized for the largest pattern, one per thread, reused for every match.
pcre2_match_data* ThreadMatchData() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(64, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  static thread_local Holder holder;
  return holder.data;
}

int RunMatch(pcre2_code* code, std::string_view subject) {
  // pcre2_match answers above 0 for a match; callers take 0 (offset vector too small) and negative
  // codes as no match.
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, ThreadMatchData(), nullptr);
}

}  // namespace

TRegex::TRegex(const std::string& pattern, bool caseless) : impl_(std::make_unique<Impl>()), pattern_(pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseless ? PCRE2_CASELESS : 0);
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), options, &error, &offset, nullptr);
  if (impl_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw std::runtime_error("Bad regular expression " + pattern + ": " + reinterpret_cast<char*>(message));
  }
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);  // optional: falls back to the interpreter
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

bool TRegex::Matches(std::string_view subject) const { return RunMatch(impl_->code, subject) > 0; }

std::optional<std::vector<std::string>> TRegex::Match(std::string_view subject) const {
  int rc = RunMatch(impl_->code, subject);
  if (rc <= 0) return std::nullopt;
  uint32_t groups = 0;
  // groups is the pattern's capture-group count, so the vector has one entry per group even when
  // the match set fewer.
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(ThreadMatchData());
  std::vector<std::string> out;
  for (uint32_t g = 1; g <= groups; ++g) {
    // rc is one more than the highest set group: for "(a)(b)?" on "a", rc is 2, so group 2 gives
    // "".
    if (static_cast<int>(g) >= rc || ovector[2 * g] == PCRE2_UNSET) {
      out.emplace_back();
    } else {
      out.emplace_back(subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
    }
  }
  return out;
}

std::optional<std::pair<size_t, size_t>> TRegex::Find(std::string_view subject) const {
  if (RunMatch(impl_->code, subject) <= 0) return std::nullopt;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(ThreadMatchData());
  // Start and end offsets become offset and length: "b+" in "abbc" gives (1, 2).
  return std::make_pair(static_cast<size_t>(ovector[0]), static_cast<size_t>(ovector[1] - ovector[0]));
}

}  // namespace quarrow
