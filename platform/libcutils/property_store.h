#pragma once
// The simulated phone keeps one file per property, named by the key, in
// <state>/properties/. A write replaces the file by a rename, so every
// process sees either the old or the new value.
inline constexpr char kPropertyDirectory[] = "properties";
