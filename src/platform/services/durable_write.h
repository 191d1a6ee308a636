#pragma once
// A file the game keeps (the preference store, the event log) has just reached its final form for
// now: a commit or an appended line. On a desktop the file system keeps it from there, and this does
// nothing. In a browser the files live in memory and reach the browser's storage (IndexedDB) only
// when copied there: this asks the page to copy the data folder soon. It may be called from any
// thread; the copy runs on the page's own thread, and calls that come while one is running are
// folded into one more copy after it.

namespace pq {

void AfterDurableWrite();

}  // namespace pq
