#pragma once
// POST "/save": the main page's form into `cfg` and `theme`, written and re-applied.

// Every posted value is coerced (trimmed, clamped, defaulted), never refused.
// Empty secret fields keep the stored secret. A failed write answers 500
// "Failed to save config" and keeps the old file.
void handleSave();
