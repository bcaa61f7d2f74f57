#!/usr/bin/env python3
"""A loopback web for the link check benchmark: one server on 0.0.0.0:PORT that any 127.0.0.N
reaches, answering by path, counting requests at once per host (the address the client called).

  /ok/...              200                      /slow/...      200 after 1 s
  /moved/...           301 to /ok/...           /missing/...   404
  /hang/...            takes the request and never answers
  /endless-header/...  "200 OK" and a header that never ends
  /chunked/...         501 to HEAD; to GET, chunks without end
  /big-header/...      a 5 MB header

On SIGTERM (or after --lifetime seconds) it prints one line of JSON with the figures and ends.
"""
import argparse, asyncio, json, signal, sys

stats = {"requests": 0, "max_at_once_per_host": 0, "max_at_once": 0, "streamed_bytes": 0}
at_once = {}
total_at_once = 0


async def handle(reader, writer):
    global total_at_once
    host = writer.get_extra_info("sockname")[0]
    head = b""
    try:
        while b"\r\n\r\n" not in head:
            chunk = await asyncio.wait_for(reader.read(4096), 30)
            if not chunk:
                return
            head += chunk
            if len(head) > 65536:
                return
    except Exception:
        writer.close()
        return
    line = head.split(b"\r\n", 1)[0].split(b" ")
    method, path = line[0], line[1] if len(line) > 1 else b"/"
    stats["requests"] += 1
    at_once[host] = at_once.get(host, 0) + 1
    total_at_once += 1
    stats["max_at_once_per_host"] = max(stats["max_at_once_per_host"], at_once[host])
    stats["max_at_once"] = max(stats["max_at_once"], total_at_once)
    try:
        kind = path.split(b"/")[1] if path.count(b"/") >= 1 else b""
        if kind == b"ok":
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif kind == b"slow":
            await asyncio.sleep(1)
            writer.write(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif kind == b"moved":
            writer.write(b"HTTP/1.1 301 Moved\r\nLocation: /ok" + path[len(b"/moved"):] +
                         b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif kind == b"missing":
            writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif kind == b"hang":
            await reader.read()  # until the client gives up
        elif kind == b"endless-header":
            writer.write(b"HTTP/1.1 200 OK\r\nX-Big: ")
            await stream(writer, b"b" * 65536)
        elif kind == b"chunked" and method == b"HEAD":
            writer.write(b"HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        elif kind == b"chunked":
            writer.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            await stream(writer, b"10000\r\n" + b"c" * 65536 + b"\r\n")
        elif kind == b"big-header":
            writer.write(b"HTTP/1.1 200 OK\r\nX-Big: " + b"b" * (5 << 20) + b"\r\n\r\n")
        else:
            writer.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        await writer.drain()
    except Exception:
        pass
    finally:
        at_once[host] -= 1
        total_at_once -= 1
        writer.close()


async def stream(writer, piece):
    for _ in range(4096):  # 256 MB at the most
        writer.write(piece)
        stats["streamed_bytes"] += len(piece)
        await writer.drain()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--lifetime", type=int, default=3600)
    args = parser.parse_args()
    server = await asyncio.start_server(handle, "0.0.0.0", args.port, backlog=1024)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    print("ready", flush=True)
    try:
        await asyncio.wait_for(stop.wait(), args.lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()
    print(json.dumps(stats), flush=True)


asyncio.run(main())
