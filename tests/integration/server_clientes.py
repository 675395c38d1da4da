#!/usr/bin/python3
"""Many API clients at once: each opens its connection first, then all send their request
together (a barrier) and wait for the answer. Prints one JSON line per client:
{"status": 202, "retry_after": null, "corpo": "..."}.

usage: server_clientes.py PORT CLIENTS METHOD PATH USER:PASSWORD
"""
import base64
import http.client
import json
import sys
import threading

porta, clientes, metodo, caminho, credencial = (int(sys.argv[1]), int(sys.argv[2]), sys.argv[3],
                                                sys.argv[4], sys.argv[5])
cabecalhos = {"Authorization": "Basic " + base64.b64encode(credencial.encode()).decode()}
barreira = threading.Barrier(clientes)
respostas = [None] * clientes


def cliente(i):
    conexao = http.client.HTTPConnection("127.0.0.1", porta, timeout=120)
    conexao.connect()
    barreira.wait()
    try:
        conexao.request(metodo, caminho, headers=cabecalhos)
        r = conexao.getresponse()
        respostas[i] = {"status": r.status, "retry_after": r.getheader("Retry-After"),
                        "corpo": r.read().decode()}
    except Exception as e:  # a lost request shows as status 0
        respostas[i] = {"status": 0, "retry_after": None, "corpo": str(e)}
    finally:
        conexao.close()


linhas = [threading.Thread(target=cliente, args=(i,)) for i in range(clientes)]
for t in linhas:
    t.start()
for t in linhas:
    t.join()
for r in respostas:
    print(json.dumps(r))
