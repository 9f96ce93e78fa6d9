#pragma once

// Where the checkout and the corpus sit, answered at run time: a path
// compiled into every test source would make each checkout's objects its
// own, and no build could reuse another's.
const char* lumetraTestSourceDir();
const char* lumetraTestCorpusDir();
