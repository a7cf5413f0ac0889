#include "join/steam_jobs.hpp"

#include <algorithm>

#include "steam/plain_text.hpp"

namespace tarnwick::join {

std::expected<std::shared_ptr<SteamJob>, std::string> SteamJobs::begin(PageLoad asked_by) {
  std::lock_guard lock(job_mutex_);
  if (asked_by != kNoPageLoad && asked_by < first_live_page_) return std::unexpected(std::string(kPageGone));
  if (job_) return std::unexpected(std::string(job_->cancel.load() ? kStillClosing : kAlreadyGettingMods));
  job_ = std::make_shared<SteamJob>(asked_by);
  return job_;
}

void SteamJobs::end() {
  std::lock_guard lock(job_mutex_);
  job_.reset();
}

bool SteamJobs::busy() {
  std::lock_guard lock(job_mutex_);
  return job_ != nullptr;
}

void SteamJobs::cancel() {
  std::lock_guard lock(job_mutex_);
  if (job_) job_->cancel.store(true);
}

bool SteamJobs::page_gone(PageLoad page) {
  std::lock_guard lock(job_mutex_);
  return page != kNoPageLoad && page < first_live_page_;
}

bool SteamJobs::page_lost(PageLoad page) {
  std::lock_guard lock(job_mutex_);
  // Under the slot's lock: a begin either came first, and its job is
  // cancelled here, or comes after and is refused.
  first_live_page_ = std::max(first_live_page_, page + 1);
  if (!job_ || job_->asked_by == kNoPageLoad || job_->asked_by > page) return false;
  job_->cancel.store(true);
  return true;
}

void SteamJobs::remember_titles(std::span<const std::pair<std::uint64_t, std::string>> pairs) {
  std::lock_guard lock(titles_mutex_);
  for (const auto& [id, title] : pairs)
    if (!trim_space(title).empty()) titles_.insert_or_assign(id, title);
}

std::optional<std::string> SteamJobs::title_of(std::uint64_t id) {
  std::lock_guard lock(titles_mutex_);
  auto it = titles_.find(id);
  if (it == titles_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tarnwick::join
