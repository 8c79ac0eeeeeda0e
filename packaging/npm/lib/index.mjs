// The same functions for `import`.
import api from './index.js';

export const { pack, list, verify, extract, packerPath, supportedHosts } = api;
export default api;
