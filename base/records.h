// Typed binary records on a file handle: little-endian integers and floats,
// zero-terminated strings, vectors, counted blocks and counted arrays.
#pragma once
#include <cstddef>
#include <cstdint>

struct VfsFile;

// Largest block or array the readers accept.
enum : uint32_t { BIO_MAX_BYTES = 256u * 1024u * 1024u };

// Writers return the vfs_fwrite result.
int bio_WriteByte(VfsFile* f, int value);
int bio_WriteInt(VfsFile* f, int32_t value);
int bio_WriteFloat(VfsFile* f, float value);
int bio_WriteString(VfsFile* f, const char* text);
int bio_WriteVector3(VfsFile* f, const float* v);
int bio_WriteVector4(VfsFile* f, const float* v);
int bio_WriteBlock(VfsFile* f, int32_t bytes, const void* data);
int bio_WriteArray(VfsFile* f, int32_t elementSize, int32_t count, const void* data);

// Readers return the vfs_fread result.
int bio_ReadByte(VfsFile* f, uint8_t* dst);
int bio_ReadInt(VfsFile* f, int32_t* dst);
int bio_ReadFloat(VfsFile* f, float* dst);
int bio_ReadVector3(VfsFile* f, float* dst);
int bio_ReadVector4(VfsFile* f, float* dst);
// Reads up to and including the zero byte (or until a read fails); at most
// size - 1 characters are kept, the rest of a longer string is skipped.
// Returns the characters kept, or -1 when nothing could be read.
int bio_ReadString(VfsFile* f, char* dst, size_t size);
template <size_t N>
int bio_ReadString(VfsFile* f, char (&dst)[N]) {
    return bio_ReadString(f, dst, N);
}

// Counted readers: the memory comes from m_alloc_debug under the tag and is
// the caller's. A count the file cannot hold, a short file or (arrays) an
// element size other than the expected one give a null pointer and 0.
int bio_rd_block_debug(VfsFile* f, void** out, const char* tag);
int bio_rd_block_quick(VfsFile* f, void** out);
int bio_rd_array_debug(VfsFile* f, int32_t elementSize, void** out, const char* tag);
int bio_rd_array_quick(VfsFile* f, int32_t elementSize, void** out);
