#pragma once

// Two languages beside the built-in one, loaded once into the program's language manager: German
// with a few texts of its own ("&Datei", "Bereit", "Über %s"), and Klingon, whose native name no
// one knows. Tests select language 0 again when they end.
namespace ondrevo::test {

void LoadTestLanguages();

} // namespace ondrevo::test
