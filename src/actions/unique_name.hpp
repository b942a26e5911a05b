#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "glib/error.hpp"

namespace lumva {

// Numbers tried after the plain name: "Bericht (2).pdf" up to "Bericht (9999).pdf".
inline constexpr int NAME_NUMBER_FIRST = 2;
inline constexpr int NAME_NUMBER_LAST = 9999;
// The longest " (n)" a name can get: the process id of the last resort has at
// most 7 digits (the kernel never hands out one above 4194304), " (4194304)".
inline constexpr std::size_t NAME_NUMBER_MAX_BYTES = 10;
// Appended to a downloaded file's free name while the file is still arriving.
inline constexpr std::string_view PART_FILE_SUFFIX = ".lumva-part";

// A path in `folder` for `name` that did not exist when it was tested: the name
// itself, else the first free numbered name; when all are taken, the name with
// the process id, untested.
std::filesystem::path unique_target_name(const std::filesystem::path& folder, std::string_view name);

// Why a name was not claimed. Taken: something holds the name already, so the
// next candidate is tried. Failed: any other error, which ends the claim with its
// cause, also an EEXIST from deep inside a copy that had the name already.
struct ClaimFailure {
  enum class Kind { taken, failed };
  Kind kind;
  glib::Error error;

  bool taken() const { return kind == Kind::taken; }
  // What creating the candidate itself answered: EEXIST means taken, anything else failed.
  static ClaimFailure of(glib::Error error);
  static ClaimFailure failed(glib::Error error) { return ClaimFailure{Kind::failed, std::move(error)}; }
};

// The claim of one candidate by a call that creates it itself (rename, mkdir, O_EXCL).
std::expected<void, ClaimFailure> as_claim(glib::Result<> created);

// Creates something under a candidate path without ever replacing an entry
// (O_EXCL, mkdir, RENAME_NOREPLACE).
using NameClaim = std::function<std::expected<void, ClaimFailure>(const std::filesystem::path& candidate)>;

// Takes a free name for good, so that a program creating the same name at the
// same moment can never be overwritten: offers `claim` the candidates of
// unique_target_name in order (the process-id name last), skipping those that
// exist; a taken name moves on to the next. The path claimed, or what stopped it
// (taken when even the last name was taken).
std::expected<std::filesystem::path, ClaimFailure> claim_free_name(const std::filesystem::path& folder,
                                                                   std::string_view name, const NameClaim& claim);

}  // namespace lumva
