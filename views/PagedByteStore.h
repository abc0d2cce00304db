// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>

// The bytes of one editor, held in fixed-size pages mapped straight from the
// system: appending never copies what is already held, resident memory stays
// close to the bytes held, and clear() hands every page back.
class PagedByteStore {
public:
    static constexpr std::int64_t PageBytes = 256 * 1024;
    // Pages from this one on may come from huge-page blocks.
    static constexpr std::size_t LargeFromPage = 8;

    PagedByteStore() = default;
    ~PagedByteStore();
    PagedByteStore(const PagedByteStore &) = delete;
    PagedByteStore &operator=(const PagedByteStore &) = delete;

    std::int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t at(std::int64_t position) const;
    // The caller checks the range.
    void Read(std::int64_t position, std::int64_t count, std::uint8_t *destination) const;
    // Hands the bytes of a range to take as the runs they lie in, in order,
    // without copying. The caller checks the range.
    template <typename Take>
    void ForEachRun(std::int64_t position, std::int64_t count, Take &&take) const
    {
        if (count <= 0)
            return;
        std::int64_t offset = 0;
        for (std::size_t page = pageOf(position, offset); count > 0; ++page, offset = 0) {
            const std::int64_t n = std::min(count, pages_[page].size - offset);
            take(pages_[page].data + offset, static_cast<std::size_t>(n));
            count -= n;
        }
    }

    void Append(const std::uint8_t *source, std::int64_t count)
    {
        // Most appends (a text line, a received block) fit the last page.
        if (count > 0 && !pages_.empty() && PageBytes - pages_.back().size >= count) {
            Page &last = pages_.back();
            std::memcpy(last.data + last.size, source, static_cast<std::size_t>(count));
            last.size += count;
            size_ += count;
            return;
        }
        appendToNewPages(source, count);
    }
    void insert(std::int64_t position, const std::uint8_t *source, std::int64_t count);
    void Overwrite(std::int64_t position, const std::uint8_t *source, std::int64_t count);
    void erase(std::int64_t position, std::int64_t count);
    void clear();

    std::size_t PageCount() const { return pages_.size(); }

private:
    struct Page {
        std::uint8_t *data;
        std::int64_t size;
    };

    static std::uint8_t *mapPage(bool large);
    void appendToNewPages(const std::uint8_t *source, std::int64_t count);
    static void unmapPage(std::uint8_t *data);
    // Index of the page holding position (< size_), and the offset inside it.
    std::size_t pageOf(std::int64_t position, std::int64_t &offset) const;
    void restartFrom(std::size_t page);

    std::vector<Page> pages_;
    std::vector<std::int64_t> starts_; // position of each page's first byte
    std::int64_t size_ = 0;
};
