#!/usr/bin/python3
"""Hostile clients of the server face, on loopback, each mode bounded in time. Prints one
JSON object.

  corpos PORT PID CONNECTIONS BYTES [USER:PASSWORD]
      CONNECTIONS clients (from 127.0.0.2, 127.0.0.3, ...) each send a POST head announcing
      BYTES and "Expect: 100-continue", then BYTES-1 body bytes, and hold the connection.
      {"respostas": {"401": n, ...}, "continue": n, "rss_antes_kb": n, "rss_kb": n}
  lento PORT CONNECTIONS ORIGIN SECONDS
      CONNECTIONS sockets from ORIGIN ("*": each from an address of its own, 127.0.0.2 on)
      send one header byte every 2 s; meanwhile 127.0.0.1 asks
      GET /saude every half second (3 s time-out each).
      {"saude_ok": n, "saude_falhas": n, "abertas": n, "cortadas": n}
  bruto PORT REQUEST
      Sends REQUEST (Python escapes such as \\r\\n are read) and prints what came back
      until the server closes or is silent for 2 s: {"resposta": "..."}
"""
import base64
import json
import socket
import sys
import time


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for linha in f:
            if linha.startswith("VmRSS:"):
                return int(linha.split()[1])
    return 0


def conectar(porta, origem="127.0.0.1"):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((origem, 0))
    s.settimeout(5)
    s.connect(("127.0.0.1", porta))
    return s


def status_de(dados):
    """The status codes of the response heads in dados, in order."""
    codigos = []
    for linha in dados.split(b"\r\n"):
        if linha.startswith(b"HTTP/1."):
            codigos.append(linha.split(b" ")[1].decode())
    return codigos


def corpos(porta, pid, conexoes, tamanho, credencial=None):
    antes = rss_kb(pid)
    cabeca = (f"POST /api/v1/processos/Registro/execucoes HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              f"Content-Type: application/json\r\nContent-Length: {tamanho}\r\n"
              "Expect: 100-continue\r\n")
    if credencial:
        cabeca += "Authorization: Basic " + base64.b64encode(credencial.encode()).decode() + "\r\n"
    cabeca = (cabeca + "\r\n").encode()
    corpo = b" " * (tamanho - 1)
    abertos = []
    for i in range(conexoes):
        try:
            s = conectar(porta, f"127.0.0.{2 + i % 200}")
            s.sendall(cabeca)
            s.setblocking(False)
            abertos.append([s, memoryview(corpo), b""])
        except OSError:
            pass
    # Push the bodies while the server takes them; a server that answered stops reading.
    prazo = time.time() + 20
    while time.time() < prazo:
        andou = False
        for item in abertos:
            s, resto, _ = item
            try:
                item[2] += s.recv(65536)
            except (BlockingIOError, OSError):
                pass
            if len(resto):
                try:
                    n = s.send(resto)
                    item[1] = resto[n:]
                    andou = andou or n > 0
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    item[1] = memoryview(b"")
        if not andou:
            time.sleep(0.2)
            if all(len(i[1]) == 0 or i[2] for i in abertos):
                break
    time.sleep(1)
    for item in abertos:
        try:
            item[2] += item[0].recv(65536)
        except (BlockingIOError, OSError):
            pass
    resultado = {"respostas": {}, "continue": 0, "rss_antes_kb": antes, "rss_kb": rss_kb(pid)}
    for _, _, dados in abertos:
        codigos = status_de(dados) or ["0"]
        for c in codigos:
            if c == "100":
                resultado["continue"] += 1
            else:
                resultado["respostas"][c] = resultado["respostas"].get(c, 0) + 1
    for item in abertos:
        item[0].close()
    return resultado


def saude(porta):
    try:
        s = conectar(porta)
        s.settimeout(3)
        s.sendall(b"GET /saude HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        dados = s.recv(4096)
        s.close()
        return dados.startswith(b"HTTP/1.1 200")
    except OSError:
        return False


def lento(porta, conexoes, origem, segundos):
    abertos = []
    for i in range(conexoes):
        try:
            s = conectar(porta, f"127.0.0.{2 + i % 250}" if origem == "*" else origem)
            abertos.append(s)
        except OSError:
            pass
    texto = b"GET /saude HTTP/1.1\r\nX-Lento: " + b"a" * 10000
    resultado = {"saude_ok": 0, "saude_falhas": 0, "abertas": len(abertos), "cortadas": 0}
    fim = time.time() + segundos
    posicao = 0
    proximo_byte = 0
    while time.time() < fim:
        if time.time() >= proximo_byte:
            for s in abertos:
                try:
                    s.send(texto[posicao:posicao + 1])
                except OSError:
                    pass
            posicao += 1
            proximo_byte = time.time() + 2
        if saude(porta):
            resultado["saude_ok"] += 1
        else:
            resultado["saude_falhas"] += 1
        time.sleep(0.5)
    for s in abertos:
        try:
            s.setblocking(False)
            if s.recv(1) == b"":
                resultado["cortadas"] += 1
        except BlockingIOError:
            pass
        except OSError:
            resultado["cortadas"] += 1
        s.close()
    return resultado


def bruto(porta, pedido):
    s = conectar(porta)
    s.settimeout(2)
    s.sendall(pedido.encode("latin-1").decode("unicode_escape").encode("latin-1"))
    dados = b""
    try:
        while True:
            parte = s.recv(65536)
            if not parte:
                break
            dados += parte
    except OSError:
        pass
    s.close()
    return {"resposta": dados.decode("latin-1"), "status": status_de(dados)}


modo = sys.argv[1]
if modo == "corpos":
    saida = corpos(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                   sys.argv[6] if len(sys.argv) > 6 else None)
elif modo == "lento":
    saida = lento(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], float(sys.argv[5]))
elif modo == "bruto":
    saida = bruto(int(sys.argv[2]), sys.argv[3])
else:
    sys.exit("modo desconhecido: " + modo)
print(json.dumps(saida))
