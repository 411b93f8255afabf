/* The two fixed-layout blocks exchanged with libxldl.so.
 *
 * Offsets and widths are in bytes from the start of the block; integers are
 * little-endian; texts are UTF-16LE, NUL-terminated within their field. A
 * text with no NUL inside its width is read within its width only.
 * Plain C so that any caller can include it. */
#ifndef KAVRIN_XLDL_BLOCKS_H
#define KAVRIN_XLDL_BLOCKS_H

#include <stdint.h>

/* Task parameter block: read by XL_CreateTask, which copies what it needs. */
enum XlParamLayout {
  XL_PARAM_SIZE = 26564,

  XL_PARAM_URL = 4, /* the link to download */
  XL_PARAM_URL_WIDTH = 4168,
  XL_PARAM_TEXT2 = 4172, /* sent as Referer */
  XL_PARAM_TEXT2_WIDTH = 4168,
  XL_PARAM_TEXT3 = 8340, /* sent as the Cookie header */
  XL_PARAM_TEXT3_WIDTH = 8192,
  XL_PARAM_FILE_NAME = 16532,
  XL_PARAM_FILE_NAME_WIDTH = 520,
  XL_PARAM_SAVE_FOLDER = 17572,
  XL_PARAM_SAVE_FOLDER_WIDTH = 520,

  XL_PARAM_FLAG1 = 18356,   /* 1: one connection, to the original link only */
  XL_PARAM_FIXED_5 = 18360, /* always 5 */
  XL_PARAM_FLAG2 = 18364,   /* 1: overwrite an existing file */
  XL_PARAM_FLAG3 = 18368,   /* 1: start over, ignoring a partial file */
  XL_PARAM_FIXED_1 = 18372  /* always 1 */
};

/* Task information block: written by XL_QueryTaskInfoEx. */
enum XlInfoLayout {
  XL_INFO_SIZE = 1429,

  XL_INFO_STATUS = 0,      /* int32, one of XlTaskStatus */
  XL_INFO_CONNECTIONS = 4, /* int32, connections transferring now */
  XL_INFO_FILE_NAME = 8,   /* UTF-16LE, the name actually saved under */
  XL_INFO_FILE_NAME_WIDTH = 520,
  XL_INFO_TOTAL_SIZE = 1048,      /* int64 bytes; 0 while unknown */
  XL_INFO_DOWNLOADED_SIZE = 1056, /* int64 bytes */
  XL_INFO_FRACTION = 1064,        /* float, 0.0 to 1.0 */
  XL_INFO_ERROR_CODE = 1072,      /* int32, one of XlErrorCode */
  XL_INFO_HTTP_STATUS = 1076,     /* int32, last HTTP status seen (0: none) */
  XL_INFO_ELAPSED_MS = 1104,      /* int64, time spent running */
  XL_INFO_RESUMED_SIZE = 1120,    /* int64, bytes already present at start */
  XL_INFO_WRITTEN_SIZE = 1128,    /* int64, bytes safely on disk */
  XL_INFO_SPEED = 1152,           /* int32 bytes/s, moving average over ~3 s */
  XL_INFO_RETRIES = 1156,         /* int32, attempts retried so far */
  XL_INFO_MAX_CONNECTIONS = 1160, /* int32, connections allowed now */
  XL_INFO_RANGE_SUPPORTED = 1164  /* int32 truth, server honours Range */
};

enum XlTaskStatus {
  XL_STATUS_CREATED = 0,
  XL_STATUS_FAILED = 1,
  XL_STATUS_PAUSED = 2,
  XL_STATUS_RUNNING = 3,
  XL_STATUS_COMPLETE = 4
};

/* Error codes at XL_INFO_ERROR_CODE. A code never changes its meaning. */
enum XlErrorCode {
  XL_ERROR_NONE = 0,
  XL_ERROR_BAD_URL = 1,            /* the link is not a URL */
  XL_ERROR_UNSUPPORTED_SCHEME = 2, /* not http, https, ftp or ftps (also on a redirect) */
  XL_ERROR_NOT_FOUND = 3,          /* 404 or 410, or no such file on an FTP server */
  XL_ERROR_FORBIDDEN = 4,          /* 403, or access denied by an FTP server */
  XL_ERROR_UNAUTHORIZED = 5,       /* 401, or FTP login refused */
  XL_ERROR_HTTP_STATUS = 6,        /* another 4xx answer */
  XL_ERROR_SERVER = 7,             /* 5xx or 429 still failing after the retries */
  XL_ERROR_NETWORK = 8,            /* resets, early closes still failing after the retries */
  XL_ERROR_TIMEOUT = 9,            /* connect time-outs or stalls still failing after the retries */
  XL_ERROR_RESOLVE = 10,           /* the host name cannot be resolved */
  XL_ERROR_TLS = 11,               /* the TLS handshake or certificate check failed */
  XL_ERROR_BAD_RESPONSE = 12,      /* a range answer that does not match what was asked, or an
                                      answer whose header block is too large */
  XL_ERROR_TOO_MANY_REDIRECTS = 13,
  XL_ERROR_DISK_FULL = 14,
  XL_ERROR_WRITE = 15,             /* writing the file failed (I/O error, file too large) */
  XL_ERROR_PERMISSION = 16,        /* the folder or file cannot be created */
  XL_ERROR_BAD_NAME = 17,          /* the file name or folder is not usable */
  XL_ERROR_INSECURE_REDIRECT = 18, /* an https or ftps download redirected to plain http or ftp */
  XL_ERROR_UNSTABLE_FILE = 19,     /* the server's answers kept naming other versions of the file */
  XL_ERROR_NO_PROGRESS = 20,       /* the server kept ending its answers after a few bytes */
  XL_ERROR_INTERNAL = 99           /* the engine failed inside (out of memory, a fault of its own);
                                      the partial file is kept when it can be continued */
};

/* Short English text of an error code, for command-line tools. */
static inline const char* XL_ErrorText(int32_t code) {
  switch (code) {
    case XL_ERROR_NONE:
      return "no error";
    case XL_ERROR_BAD_URL:
      return "the link is not a valid URL";
    case XL_ERROR_UNSUPPORTED_SCHEME:
      return "unsupported protocol (only http, https, ftp, ftps)";
    case XL_ERROR_NOT_FOUND:
      return "file not found on the server";
    case XL_ERROR_FORBIDDEN:
      return "access forbidden by the server";
    case XL_ERROR_UNAUTHORIZED:
      return "the server asks for credentials";
    case XL_ERROR_HTTP_STATUS:
      return "the server refused the request";
    case XL_ERROR_SERVER:
      return "server error, retries exhausted";
    case XL_ERROR_NETWORK:
      return "connection failed, retries exhausted";
    case XL_ERROR_TIMEOUT:
      return "connection timed out, retries exhausted";
    case XL_ERROR_RESOLVE:
      return "host name cannot be resolved";
    case XL_ERROR_TLS:
      return "secure connection failed (certificate not trusted?)";
    case XL_ERROR_BAD_RESPONSE:
      return "the server answered with data that does not match the request";
    case XL_ERROR_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case XL_ERROR_DISK_FULL:
      return "disk full";
    case XL_ERROR_WRITE:
      return "writing the file failed";
    case XL_ERROR_PERMISSION:
      return "the folder or file cannot be created";
    case XL_ERROR_BAD_NAME:
      return "the file name or folder is not usable";
    case XL_ERROR_INSECURE_REDIRECT:
      return "redirected from a secure link to an insecure one";
    case XL_ERROR_UNSTABLE_FILE:
      return "the file kept changing on the server";
    case XL_ERROR_NO_PROGRESS:
      return "the server kept ending its answers early; retries made no progress";
    case XL_ERROR_INTERNAL:
      return "internal engine error";
    default:
      return "unknown error";
  }
}

#endif
