#pragma once
// What the system's font configuration answered, kept in a file between
// runs. Its start reads every rule it has, which costs a run that needs a
// single face more than reading the drawing; a later run takes the kept
// answer instead. The answers hold while every file and folder the
// configuration was read from, the library itself and the settings it takes
// from the environment are as they were when they were given: a change to
// any of them drops all of them.

#include <string>
#include <vector>

// The file the answers are kept in, for the life of the process; empty (the
// default) keeps none, and each run asks the library. Setting it again
// forgets what the process had read or kept.
void qeFontconfigKeepAnswersIn(const std::string& file);

// Answers kept in the user's cache folder (the file below), found when the
// first question is asked: the start of a run that asks none costs nothing.
void qeFontconfigKeepAnswersInUserCache();

// The kept answers' file in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache); empty when neither is known.
std::string qeFontconfigUserAnswersFile();

// The answer kept for the question; false when none is kept, or the kept
// ones no longer hold. The first call of a process reads the file.
bool qeFontconfigKeptAnswer(const std::string& question, std::vector<std::string>& answer);

// Keeps what the started library answered to the question; the file is
// written when the process ends (or by qeFontconfigWriteKeptAnswers). Only
// a definite answer is to be kept, never one the library could not give for
// want of memory.
void qeFontconfigKeepAnswer(const std::string& question, const std::vector<std::string>& answer);

// Writes the answers kept since the file was read; false when it cannot.
bool qeFontconfigWriteKeptAnswers();
