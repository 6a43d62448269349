// The class library's export mark: what carries DEDUREVAD_API is what libdedurevad exports;
// everything else in the library is built with hidden visibility.
#pragma once

#define DEDUREVAD_API __attribute__((visibility("default")))
