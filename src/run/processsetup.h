#pragma once

// What both programs set up for their runs once their Qt application object exists (which sets
// every locale category from the environment):
// - numbers in the C locale, so that printf, strtod and the database drivers write and read
//   "122.02" also under a locale that writes "122,02";
// - a reader of the output that goes away (a pipe, a socket) is a write failure with a message,
//   not the end of the program by SIGPIPE.
void prepareProcessForRuns();
