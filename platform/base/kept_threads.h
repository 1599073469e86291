// Short pieces of work spread over threads that are kept for the next call.
//
// A job runs thousands of small parallel steps (the fsyncs of a commit batch,
// the passes of a sort). A thread made for each costs its stack's mapping and,
// when it ends, the unmapping of that stack, which stops every other core of
// the process to flush its address cache; on a virtual machine that flush is
// dear. Threads kept between calls cost neither.
#pragma once

#include <functional>

namespace kv::base {

// Runs work(part) for every part in 0..parts-1 and returns when all have
// ended: part 0 on the calling thread, the others on kept threads as they
// come free. Parts no kept thread has started when the caller is done with
// its own run on the calling thread too, so calls made from inside a part
// never wait for each other. When no thread can be had, every part runs on
// the calling thread. The first exception any part threw is thrown again
// here, after every part has ended.
void RunParts(unsigned parts, const std::function<void(unsigned part)>& work);

}  // namespace kv::base
