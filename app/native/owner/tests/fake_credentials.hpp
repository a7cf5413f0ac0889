#pragma once
// An in-memory credential store for the owner tests, with the real store's
// read rules (missing, empty, longer than the limit: nothing) and switches
// that make writing or removing fail, as a locked store does, with a reason
// of the fake's own.
#include <map>
#include <string>
#include <string_view>

#include "owner/owner_token.hpp"

namespace tarnwick::owner::testing {

inline constexpr std::string_view kStoreRefused = "The store is locked.";

struct FakeCredentials {
  std::map<std::string, std::string, std::less<>> items;
  int writes = 0;
  bool refuse_write = false;
  bool refuse_remove = false;

  CredentialStore store() {
    return {
        [this](std::string_view target, std::size_t limit) -> std::optional<std::string> {
          auto it = items.find(target);
          if (it == items.end() || it->second.empty() || it->second.size() > limit) return std::nullopt;
          return it->second;
        },
        [this](std::string_view target, std::string_view secret) -> std::expected<void, std::string> {
          if (refuse_write) return std::unexpected(std::string(kStoreRefused));
          ++writes;
          items.insert_or_assign(std::string(target), std::string(secret));
          return {};
        },
        [this](std::string_view target) -> std::expected<void, std::string> {
          if (refuse_remove) return std::unexpected(std::string(kStoreRefused));
          if (auto it = items.find(target); it != items.end()) items.erase(it);
          return {};
        },
    };
  }

  std::optional<std::string> token() const {
    auto it = items.find(kOwnerCredential);
    return it == items.end() ? std::nullopt : std::optional(it->second);
  }
};

}  // namespace tarnwick::owner::testing
