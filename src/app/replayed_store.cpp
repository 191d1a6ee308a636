/*
 * Feeds recorded changes into an in-memory store, one frame's batch per Poll, with a poll counter
 * matching batches to frames.
 */
#include "app/replayed_store.h"

namespace pq::app {

ReplayedStore::ReplayedStore(const std::vector<PreferenceEntry>& start, std::vector<std::vector<PreferenceChange>> changes)
    : changes_(std::move(changes)) {
  for (const PreferenceEntry& p : start) {
    if (p.type == PreferenceType::Int) memory_.SetInt(p.key, p.intValue);
    else memory_.SetFloat(p.key, p.floatValue);
  }
}

void ReplayedStore::Poll() {
  if (polls_ < changes_.size()) {
    for (const PreferenceChange& c : changes_[polls_]) ApplyChange(memory_, c);
  }
  ++polls_;
}

std::vector<PreferenceChange> ReplayedStore::TakenIn() const {
  // Poll has already advanced the counter, hence the - 1; with two batches, a third Poll leaves
  // this empty.
  return polls_ > 0 && polls_ <= changes_.size() ? changes_[polls_ - 1] : std::vector<PreferenceChange>{};
}

}  // namespace pq::app
