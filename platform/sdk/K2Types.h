// Basic SDK types: integers, error codes and the separate ID spaces.
// Class, implementation, interface, service and other IDs are distinct types on
// purpose: one number can be an interface of one plug-in and an implementation
// of another, so every registry is keyed by kind and number.
#pragma once

#include <cstdint>
#include <functional>

#include "../mac/MacTypes.h"

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using bool16 = int16_t;
using uchar = unsigned char;
using textchar = char16_t;
using PMReal = double;

using ErrorCode = int32;
constexpr ErrorCode kSuccess = 0;
constexpr ErrorCode kFailure = 1;
constexpr ErrorCode kCancel = 2;
constexpr ErrorCode kOutOfMemoryError = 3;

enum class IDKind : uint8 { Class, Implementation, Interface, Service, Action, Widget, Message, Script, Plugin, Error };

template <IDKind K>
struct IDType {
    uint32 v = 0;
    constexpr IDType() = default;
    constexpr IDType(uint32 value) : v(value) {}   // implicit: IDs are written as numbers
    constexpr uint32 Get() const { return v; }
    friend constexpr bool operator==(IDType a, IDType b) { return a.v == b.v; }
    friend constexpr bool operator!=(IDType a, IDType b) { return a.v != b.v; }
    friend constexpr bool operator<(IDType a, IDType b) { return a.v < b.v; }
};

using ClassID = IDType<IDKind::Class>;
using ImplementationID = IDType<IDKind::Implementation>;
using PMIID = IDType<IDKind::Interface>;
using ServiceID = IDType<IDKind::Service>;
using ActionID = IDType<IDKind::Action>;
using WidgetID = IDType<IDKind::Widget>;
using PluginID = IDType<IDKind::Plugin>;

constexpr ClassID kInvalidClass = 0;
constexpr ImplementationID kInvalidImpl = 0;
constexpr PMIID kInvalidInterfaceID = 0;

template <IDKind K>
struct std::hash<IDType<K>> {
    size_t operator()(IDType<K> id) const noexcept { return std::hash<uint32>()(id.v); }
};

// Object identity inside one database (document or workspace).
using UID = uint32;
constexpr UID kInvalidUID = 0;
