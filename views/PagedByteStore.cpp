// SPDX-License-Identifier: MIT
#include "views/PagedByteStore.h"

#include "views/BlockReserve.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// Keeps a run of bytes in separate pages, so that an insertion or removal in the middle moves
// bytes only within the pages it touches. starts_ runs parallel to pages_ and holds each page's
// first position; size_ is the total. pageOf searches starts_, so a change to a page's size has to
// bring starts_ and size_ up to date, which restartFrom does after insertions and removals. The
// store owns its pages and unmaps them in clear or erase.
PagedByteStore::~PagedByteStore()
{
    clear();
}

namespace {

// A store past its first few pages takes them from 2 MiB blocks that the
// system may back with huge pages: one page fault per block instead of one
// per 4 KiB, which in a virtual machine costs the receive path more than the
// copying. Small stores keep plain pages, so an editor holding a few bytes
// does not hold a whole block.
static_assert(PagedByteStore::LargeFromPage * PagedByteStore::PageBytes == BlockReserve::BlockBytes);

struct Carver {
    std::uint8_t *next = nullptr;
    std::size_t left = 0;
};
// Shared by the stores a thread uses, so one block's pages may go to different stores and no lock
// is needed.
thread_local Carver carver;

} // namespace

std::uint8_t *PagedByteStore::mapPage(bool large)
{
    if (large) {
        if (carver.left == 0) {
            std::uint8_t *block = BlockReserve::instance().Take();
            if (!block)
                block = BlockReserve::MapBlock();
            if (block)
                carver = {block, BlockReserve::BlockBytes};
        }
        // With no block to be had, a large request falls through to a plain page below.
        if (carver.left > 0) {
            std::uint8_t *page = carver.next;
            carver.next += PageBytes;
            carver.left -= PageBytes;
            return page;
        }
    }
    void *data = mmap(nullptr, PageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<std::uint8_t *>(data);
}

void PagedByteStore::unmapPage(std::uint8_t *data)
{
    // A page carved from a block is unmapped by itself; munmap accepts part of a mapping.
    munmap(data, PageBytes);
}

// Needs a store with at least one page.
std::size_t PagedByteStore::pageOf(std::int64_t position, std::int64_t &offset) const
{
    // Pages filled by appends are full, so the guess is usually right.
    std::size_t index = static_cast<std::size_t>(position / PageBytes);
    if (index >= pages_.size() || starts_[index] > position
        || starts_[index] + pages_[index].size <= position) {
        // The last start at or before position: with starts 0, 40 and 100, position 70 finds 100
        // at index 2 and steps back to page 1, offset 30.
        auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
        index = static_cast<std::size_t>(it - starts_.begin()) - 1;
    }
    offset = position - starts_[index];
    return index;
}

// The starts before page have to be right already, as the sum goes on from the page before it.
// Given the count of pages, it only trims starts_ and sets size_.
void PagedByteStore::restartFrom(std::size_t page)
{
    starts_.resize(pages_.size());
    std::int64_t start = page == 0 ? 0 : starts_[page - 1] + pages_[page - 1].size;
    for (std::size_t i = page; i < pages_.size(); ++i) {
        starts_[i] = start;
        start += pages_[i].size;
    }
    size_ = start;
}

std::uint8_t PagedByteStore::at(std::int64_t position) const
{
    std::int64_t offset = 0;
    return pages_[pageOf(position, offset)].data[offset];
}

void PagedByteStore::Read(std::int64_t position, std::int64_t count, std::uint8_t *destination) const
{
    ForEachRun(position, count, [&destination](const std::uint8_t *run, std::size_t n) {
        std::memcpy(destination, run, n);
        destination += n;
    });
}

void PagedByteStore::appendToNewPages(const std::uint8_t *source, std::int64_t count)
{
    while (count > 0) {
        // Free room in the last page is filled before a page is added, whose start is the size so
        // far.
        if (pages_.empty() || pages_.back().size == PageBytes) {
            pages_.push_back({mapPage(pages_.size() >= LargeFromPage), 0});
            starts_.push_back(size_);
        }
        Page &last = pages_.back();
        std::int64_t n = std::min(count, PageBytes - last.size);
        std::memcpy(last.data + last.size, source, static_cast<std::size_t>(n));
        last.size += n;
        size_ += n;
        source += n;
        count -= n;
    }
}

void PagedByteStore::insert(std::int64_t position, const std::uint8_t *source, std::int64_t count)
{
    if (count <= 0)
        return;
    if (position >= size_) {
        Append(source, count);
        return;
    }
    std::int64_t offset = 0;
    std::size_t index = pageOf(position, offset);
    Page &page = pages_[index];
    if (page.size + count <= PageBytes) {
        // memmove, because the tail may overlap its new place.
        std::memmove(page.data + offset + count, page.data + offset,
                     static_cast<std::size_t>(page.size - offset));
        std::memcpy(page.data + offset, source, static_cast<std::size_t>(count));
        page.size += count;
        restartFrom(index);
        return;
    }
    // Split the page at the insertion point: its tail moves to a page of its
    // own, the new bytes fill the head's room and then fresh pages. Pages are
    // taken before anything changes, so a failure leaves the data as it was.
    const std::int64_t room = PageBytes - offset;
    // If PageBytes were 100, inserting 250 bytes at offset 30 would find room for 70 and leave a
    // rest of 180: two fresh pages for it and one for the tail make needed 3.
    const std::int64_t rest = std::max<std::int64_t>(0, count - room);
    const std::size_t needed = 1 + static_cast<std::size_t>((rest + PageBytes - 1) / PageBytes);
    std::vector<Page> added;
    added.reserve(needed);
    try {
        for (std::size_t i = 0; i < needed; ++i)
            added.push_back({mapPage(pages_.size() + added.size() >= LargeFromPage), 0});
        // Reserved here so that inserting the pages and resizing starts_ below need no new memory
        // and cannot fail halfway.
        pages_.reserve(pages_.size() + needed);
        starts_.reserve(pages_.size() + needed);
    } catch (...) {
        for (Page &p : added)
            unmapPage(p.data);
        throw;
    }
    Page &target = pages_[index]; // reserve may have moved it
    Page &tail = added.back();
    tail.size = target.size - offset;
    std::memcpy(tail.data, target.data + offset, static_cast<std::size_t>(tail.size));
    target.size = offset;
    const std::int64_t head = std::min(count, room);
    std::memcpy(target.data + offset, source, static_cast<std::size_t>(head));
    target.size += head;
    source += head;
    count -= head;
    // Stops short of the last added page, which holds the tail.
    for (std::size_t i = 0; count > 0; ++i) {
        added[i].size = std::min(count, PageBytes);
        std::memcpy(added[i].data, source, static_cast<std::size_t>(added[i].size));
        source += added[i].size;
        count -= added[i].size;
    }
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(index) + 1, added.begin(), added.end());
    restartFrom(index);
}

// Page sizes do not change, so starts_ stays valid. The range has to lie within the stored bytes.
void PagedByteStore::Overwrite(std::int64_t position, const std::uint8_t *source, std::int64_t count)
{
    if (count <= 0)
        return;
    std::int64_t offset = 0;
    std::size_t page = pageOf(position, offset);
    while (count > 0) {
        Page &p = pages_[page];
        std::int64_t n = std::min(count, p.size - offset);
        std::memcpy(p.data + offset, source, static_cast<std::size_t>(n));
        source += n;
        count -= n;
        offset = 0;
        ++page;
    }
}

// Pages left empty are unmapped and the others close up, without merging. With three pages of 100
// bytes, erasing 200 at position 50 leaves 50, 0 and 50, so two pages and a size of 100.
void PagedByteStore::erase(std::int64_t position, std::int64_t count)
{
    if (count <= 0)
        return;
    std::int64_t offset = 0;
    const std::size_t first = pageOf(position, offset);
    std::size_t index = first;
    while (count > 0) {
        Page &p = pages_[index];
        std::int64_t n = std::min(count, p.size - offset);
        std::memmove(p.data + offset, p.data + offset + n, static_cast<std::size_t>(p.size - offset - n));
        p.size -= n;
        count -= n;
        offset = 0;
        ++index;
    }
    std::size_t kept = first;
    for (std::size_t i = first; i < pages_.size(); ++i) {
        if (pages_[i].size == 0)
            unmapPage(pages_[i].data);
        else
            pages_[kept++] = pages_[i];
    }
    pages_.resize(kept);
    // When the pages from first on are all gone, first equals the new count.
    restartFrom(std::min(first, pages_.size()));
}

void PagedByteStore::clear()
{
    for (Page &p : pages_)
        unmapPage(p.data);
    // Swapping with empty vectors also frees their memory, which calling clear on them would not.
    std::vector<Page>().swap(pages_);
    std::vector<std::int64_t>().swap(starts_);
    size_ = 0;
}
