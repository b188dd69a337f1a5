#pragma once
// The 1134599 half of the benchmark (its messages and netwright's share a
// list class name, so they live in a source file of their own).
void RegisterTrivialSingle();
