// Tags that sit between frames: the ID3v2 tag that opens the second of two
// joined files, an ID3v1 block or an APE tag that closes the first, a tag
// an editor inserted mid-stream. The index steps over them whole.
#pragma once

#include "platform/platform.h"

// Bytes a tag header can need to be measured (an APE header is 32).
constexpr LONG kTagProbeBytes = 32;

// Bytes of the tag that opens b (n bytes of the stream from there), or 0
// when none does. An ID3v2 tag counts its header and declared size, and its
// footer when it says it has one; an APE tag its header, items and footer
// when b is its header, its footer alone otherwise (the items lie before
// it). bId3v1: a 128-byte "TAG" block counts too; three letters are weak
// evidence, so only where a frame or another tag should end.
LONGLONG TagLengthAt(const BYTE* b, LONG n, bool bId3v1);
