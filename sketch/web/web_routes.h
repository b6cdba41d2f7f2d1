#pragma once
// The web UI's routes on `server`, registered once in a fixed order, and the start of the server.

// Called once from setup(), also in setup mode. Paths match exactly; a path
// or method with no route gets the server's 404.
void setupWebServer();
