// The console's "!" escape, defined by the shell escape (shell/): runs the
// rest of the console line (line holds it with the "!" in front), then
// loads and deletes a RETOUCH.L the command left behind.
#pragma once

void console_escape(char* line);
