// The SDK's vector: a std::vector with the host's method names.
#pragma once

#include <algorithm>
#include <vector>

#include "K2Types.h"

template <class T>
class K2Vector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    int32 Length() const { return int32(this->size()); }
    void Append(const T& v) { this->push_back(v); }
    void Insert(const T& v, int32 at) { this->insert(this->begin() + at, v); }
    void Remove(int32 at) { this->erase(this->begin() + at); }
    int32 Location(const T& v) const {
        auto it = std::find(this->begin(), this->end(), v);
        return it == this->end() ? -1 : int32(it - this->begin());
    }
};
