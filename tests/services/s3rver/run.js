// Starts s3rver on 127.0.0.1:PORT storing into DIR, with the bucket "bucket".
// Usage: node run.js PORT DIR
'use strict';
const S3rver = require('s3rver');
const [port, dir] = process.argv.slice(2);
new S3rver({
  address: '127.0.0.1',
  port: Number(port),
  directory: dir,
  silent: true,
  configureBuckets: [{ name: 'bucket', configs: [] }],
}).run().then(() => console.log('s3rver ready on ' + port), (e) => { console.error(e); process.exit(1); });
