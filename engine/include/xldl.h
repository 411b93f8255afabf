/* libxldl.so: Kavrin's download engine, driven through seven calls.
 *
 * Every call may come from any thread and returns promptly: no network or
 * disk I/O happens on the caller's thread; transfers run on the engine's own
 * thread. Every call catches everything at the boundary. Before XL_Init,
 * after XL_UnInit, and for the handle 0 or an unknown handle, a call does
 * nothing and returns 0. Block layouts are in xldl_blocks.h.
 *
 * Behaviour in short: http, https, ftp and ftps only (also on redirects),
 * TLS certificates verified; up to 8 connections per download with Range
 * requests; data goes to "<name>.kavrin.part" beside the target with a
 * control record "<name>.kavrin.ctl", and only a complete file of the right
 * size is renamed to its name; an existing file is never replaced unless
 * flag2 asks for it (a free name "name (1).ext" is taken and reported).
 *
 * Environment, read once by XL_Init (for tests and unusual setups):
 *   KAVRIN_STALL_SECONDS            a connection without data this long is
 *                                   dropped and retried (default 30)
 *   KAVRIN_CONNECT_TIMEOUT_SECONDS  connect time-out (default 30)
 *   KAVRIN_RETRY_BASE_MS            first retry delay, doubling up to 30 s
 *                                   (default 1000)
 *   KAVRIN_MAX_RETRIES              failures in a row before a task fails
 *                                   (default 10)
 *   KAVRIN_CHECKPOINT_MS            control record saved this often (3000)
 *   KAVRIN_MAX_CONNECTIONS          connections per download (8, at most 16)
 *   KAVRIN_CA_BUNDLE                PEM file of the certificates to trust
 *                                   instead of the system's; verification
 *                                   itself cannot be turned off
 *   KAVRIN_TRACE                    set: trace decisions to stderr
 *   KAVRIN_FAULT                    tests of the engine's own failures:
 *                                   start, body, done, tick (a task's code
 *                                   throws there) or lost (a request never
 *                                   runs); such a task must end in status 1
 *                                   with XL_ERROR_INTERNAL */
#ifndef KAVRIN_XLDL_H
#define KAVRIN_XLDL_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "xldl_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XL_API __attribute__((visibility("default")))

/* Starts the engine thread. Non-zero on success (also when already running). */
XL_API int32_t XL_Init(void);

/* Stops every task (partial data and control records are kept, so a task
 * for the same link and target continues later) and the engine's threads;
 * waits for them, and for queued writes, before it returns. Handles given out
 * before stay unknown afterwards. Non-zero when the engine was running. */
XL_API int32_t XL_UnInit(void);

/* Creates a task from a XL_PARAM_SIZE-byte block, which the engine copies
 * during the call; the caller keeps ownership. Returns a non-zero handle,
 * also for a link that cannot be downloaded: such a task fails when started
 * and reports its error code. 0 only when the engine is not running or the
 * block pointer is null. The task waits in status XL_STATUS_CREATED. */
XL_API uint32_t XL_CreateTask(const void* taskParamBlock);

/* Starts a created task or resumes a paused or failed one; queued to the
 * engine thread, so the status changes shortly after the call. A task that
 * is running or complete is left as it is. Non-zero when the handle names a
 * task. */
XL_API int32_t XL_StartTask(uint32_t task);

/* Pauses a task: its connections close within a second, downloaded data and
 * the control record are kept for XL_StartTask. Non-zero for a known task. */
XL_API int32_t XL_StopTask(uint32_t task);

/* Writes a snapshot of the task into the caller's block, at most
 * XL_INFO_SIZE bytes, and returns non-zero; never waits for the transfer
 * thread (the snapshot is at most about 0.1 s old). Bytes not listed in
 * xldl_blocks.h are left untouched. The caller owns the block. */
XL_API int32_t XL_QueryTaskInfoEx(uint32_t task, void* taskInfoBlock);

/* Decodes a "thunder://" link (any letter case, anything before it ignored):
 * base64 of "AA" + link + "ZZ". link is UTF-16 ended by a zero unit; out
 * receives the decoded link with its zero unit. Returns non-zero on success,
 * 0 when the input is no such link or the result with its zero unit does not
 * fit count code units; never writes past count. */
XL_API int32_t XL_ParseThunderPrivateUrl(const char16_t* link, char16_t* out, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
