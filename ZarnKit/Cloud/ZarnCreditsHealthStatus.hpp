#pragma once

// The account's health as the account store derives it, least to most alarming.
enum class ZarnCreditsHealthStatus { disconnected, healthy, warning, critical };
