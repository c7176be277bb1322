/*
 * Turns a raw account name into one canonical spelling and derives a second form for finding names
 * that look alike. Normalize refuses bad input with a reason and writes nfc only on success.
 * Skeleton does no such checks, so it expects a name that has passed Normalize.
 */
#include "server/common/AccountName.h"

#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

namespace {

struct SpoofCloser {
  void operator()(USpoofChecker* s) const { uspoof_close(s); }
};

// One checker per thread: a checker is not to be shared while it works.
USpoofChecker* Checker() {
  thread_local std::unique_ptr<USpoofChecker, SpoofCloser> checker = [] {
    UErrorCode e = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, SpoofCloser> c(uspoof_open(&e));
    // A failed open leaves null for the life of the thread; Skeleton then returns an empty string.
    if (U_FAILURE(e)) c.reset();
    return c;
  }();
  return checker.get();
}

}  // namespace

bool AccountName::Normalize(const std::string& raw, std::string& nfc, std::string& why) {
  // Well-formed UTF-8 first: ICU would quietly replace what is not.
  {
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(raw.data());
    const auto n = static_cast<int32_t>(raw.size());
    while (i < n) {
      UChar32 c;
      // Moves i past one whole character and gives a negative c for an ill-formed sequence.
      U8_NEXT(s, i, n, c);
      if (c < 0) {
        why = "not UTF-8";
        return false;
      }
    }
  }
  UErrorCode e = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFCInstance(e);
  if (U_FAILURE(e)) {
    why = "no Unicode normaliser";
    return false;
  }
  icu::UnicodeString u = norm->normalize(icu::UnicodeString::fromUTF8(raw), e);
  if (U_FAILURE(e) || u.isEmpty()) {
    why = "does not normalise";
    return false;
  }
  UChar32 prev = -1;
  // Steps by code point, so a character stored as a surrogate pair is looked at once and whole.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_charType(c) == U_FORMAT_CHAR) {
      why = "a format character (zero-width, bidi, tag or byte order mark)";
      return false;
    }
    // prev is -1 at the start. An e followed by U+0301 has already been composed to U+00E9 and
    // passes, while U+0301 at the start or after a space has nothing to sit on.
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 && (prev < 0 || u_isUWhiteSpace(prev) || u_iscntrl(prev))) {
      why = "a combining mark without a base";
      return false;
    }
    prev = c;
  }
  // Both indexes are valid because an empty result was refused above.
  if (u_isUWhiteSpace(u.char32At(0)) || u_isUWhiteSpace(u.char32At(u.length() - 1))) {
    why = "a space at the start or the end";
    return false;
  }
  nfc.clear();
  u.toUTF8String(nfc);
  return true;
}

// An empty result means that no skeleton could be made, so callers must not take two empty ones as
// a match.
std::string AccountName::Skeleton(const std::string& name) {
  USpoofChecker* sc = Checker();
  if (!sc) return {};
  UErrorCode e = U_ZERO_ERROR;
  char buf[512];
  const int32_t n = uspoof_getSkeletonUTF8(sc, 0, name.data(), static_cast<int32_t>(name.size()), buf, sizeof buf, &e);
  // Up to 511 bytes fit; a skeleton of 512 or more is refused rather than cut, since a cut one
  // could match a different name.
  if (U_FAILURE(e) || n < 0 || n >= static_cast<int32_t>(sizeof buf)) return {};
  return std::string(buf, static_cast<size_t>(n));
}
