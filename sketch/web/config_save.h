#pragma once
// POST "/save": the main page's form into `cfg` and `theme`, written and re-applied.

// Every posted value is coerced (trimmed, clamped, defaulted), except a text
// longer than its cap (state/config_text_caps.h): then the whole save is
// refused with 400 and a page naming the field ("SSH password is longer than
// 256 characters."), and nothing is changed or written.
// Empty secret fields keep the stored secret. A failed write answers 500
// "Failed to save config" and keeps the old file.
void handleSave();
