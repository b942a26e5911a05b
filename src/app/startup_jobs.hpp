#pragma once

// The jobs that setup starts, each the body of its own detached thread.

#include <chrono>

#include "core/app_handle.hpp"

namespace lumva {

inline constexpr std::chrono::seconds PAIR_ON_START_DELAY{2};
inline constexpr std::chrono::seconds PAIRING_OFFER_DELAY{4};

// For --pair: pairing with its dialogs, 2 s after setup.
void pair_on_start_job(const AppHandle& app);

// Whether this start makes the one-time pairing offer: only with an app folder, no
// "pairing_offered" marker and no paired device. Writes the marker when it says yes.
bool claim_pairing_offer(const AppHandle& app);

// The silent pairing offer 4 s after a first start, at most once.
void offer_pairing_job(const AppHandle& app);

[[noreturn]] void poll_thread_main(const AppHandle& app);

// Starts the poll thread. The loop must outlive any fault: a thread whose loop broke
// down is replaced by a new one after POLL_RESTART_WAIT.
void start_poll_thread(const AppHandle& app);
inline constexpr std::chrono::seconds POLL_RESTART_WAIT{5};

}  // namespace lumva
