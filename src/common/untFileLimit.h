// The number of files (sockets included) the process may hold open. Every listed board holds a
// connection, so the program asks for the most the system allows at start and keeps its
// connections within what it got.
#pragma once

// Raises the soft open-files limit to the hard limit and gives the soft limit now in force
// (unchanged when raising failed). Where the system has no such limit, a fixed number that the
// program's connections are planned with.
int RaiseOpenFilesLimit();
// The soft open-files limit in force, or that fixed number.
int OpenFilesLimit();
