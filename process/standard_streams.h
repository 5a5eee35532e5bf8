#pragma once
// guardStandardStreams: called first thing in main, before any file is
// opened. Each of descriptors 0, 1 and 2 that the process was started
// without is taken by /dev/null opened read-only, so that no file of ours is
// given its number and our own writes to it fail as writes to a closed
// stream do. SIGPIPE is ignored: a reader of a pipe or FIFO that goes away
// makes our write fail (EPIPE) like any other failed write, and the run goes
// on instead of being killed. SIGXFSZ is ignored too: a write that reaches
// the file-size limit fails (EFBIG) like a write to a full disk. Both are
// ignored whatever their disposition at start. POSIX only; on Windows it
// does nothing.

namespace process {

void guardStandardStreams();

}  // namespace process
