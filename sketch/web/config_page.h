#pragma once
// GET "/": the status box and the form of the settings every installation needs.

// Answers 200 with the whole page; stored passwords and keys are never written into it.
void handleRoot();
